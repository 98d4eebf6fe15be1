#!/bin/sh
# While the installed program runs, neither a silent install over it nor a
# silent uninstall touches anything: each ends with a non-zero exit code and
# leaves the program file, the folder, the shortcut and the uninstall entry
# exactly as they were. Once the program has ended, both do their work. The
# same holds while the installed kt17ctl.exe runs, when the build has one.
#   check_running_copy.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe> [<kt17ctl.exe>]
set -eu
. "$(dirname "$0")/installer_env.sh"
ctl=${1:-}

no_entry || fail "an uninstall entry is there before the install"
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the first install ended with $status"
# An earlier version in place: another program file (the same program with
# bytes after its image, which it never reads) and another version number.
printf 'an earlier build' >>"$install_dir/kt17-updater.exe"
"$wine" reg add "$key" /v DisplayVersion /t REG_SZ /d 0.0 /f >/dev/null

remember() {
  folder_state "$install_dir" >"$work/files"
  entry_state >"$work/entry"
  snapshot "$work/prefix"
}
unchanged() {
  [ "$(folder_state "$install_dir")" = "$(cat "$work/files")" ] ||
    fail "$1 changed the installed files:$(folder_state "$install_dir" | diff "$work/files" - || true)"
  [ "$(entry_state)" = "$(cat "$work/entry")" ] ||
    fail "$1 changed the uninstall entry:$(entry_state | diff "$work/entry" - || true)"
  snapshot "$work/prefix-after"
  cmp -s "$work/prefix" "$work/prefix-after" ||
    fail "$1 changed the profile:$(diff "$work/prefix" "$work/prefix-after" || true)"
}

# refused_while WHAT: a silent install and a silent uninstall, each refused
# (a non-zero exit code) while WHAT runs, and nothing changed.
refused_while() {
  remember
  run_silent "$setup"
  [ "$status" -ne 0 ] || fail "the install over $1 reported success"
  unchanged "the install over $1"
  uninstall_status "$install_dir"
  [ "$status" -ne 0 ] || fail "the uninstall of $1 reported success"
  unchanged "the uninstall of $1"
}

start_program
refused_while "the running program"
uninstall_as_users_do "$install_dir"
unchanged "the uninstall of the running program (as users run it)"

stop_program

# kt17ctl.exe watching for an instrument (there is none) holds its file.
if [ -n "$ctl" ]; then
  "$wine" "$win_install_dir\\kt17ctl.exe" status --watch --json >"$work/watch.out" 2>/dev/null &
  ctl_pid=$!
  tries=0
  until [ -s "$work/watch.out" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] && kill -0 "$ctl_pid" 2>/dev/null || fail "the installed kt17ctl.exe did not start watching"
    sleep 0.1
  done
  refused_while "a running kt17ctl.exe"
  kill "$ctl_pid"
  wait "$ctl_pid" 2>/dev/null || true
fi

# Ended, the program is replaced, and then removed.
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the install after the program ended ended with $status"
cmp -s "$program" "$install_dir/kt17-updater.exe" || fail "the install after the program ended did not replace it"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] || fail "the uninstall after the program ended ended with $status"
[ -e "$install_dir" ] && fail "the uninstall after the program ended left $install_dir"
no_entry || fail "the uninstall after the program ended left its entry"
echo "a running copy stopped the install and the uninstall, and nothing changed"
