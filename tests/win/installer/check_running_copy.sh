#!/bin/sh
# While the installed program runs, neither a silent install over it nor a
# silent uninstall touches anything: each ends with a non-zero exit code and
# leaves the program file, the folder, the shortcut and the uninstall entry
# exactly as they were. Once the program has ended, both do their work.
#   check_running_copy.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe>
set -eu
wine=$1
setup=$2
program=$3
probe=$4
. "$(dirname "$0")/installer_env.sh"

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

start_program
remember
run_silent "$setup"
[ "$status" -ne 0 ] || fail "the install over the running program reported success"
unchanged "the install over the running program"

uninstall_status "$install_dir"
[ "$status" -ne 0 ] || fail "the uninstall of the running program reported success"
unchanged "the uninstall of the running program"
uninstall_as_users_do "$install_dir"
unchanged "the uninstall of the running program (as users run it)"

# Ended, the program is replaced, and then removed.
stop_program
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the install after the program ended ended with $status"
cmp -s "$program" "$install_dir/kt17-updater.exe" || fail "the install after the program ended did not replace it"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] || fail "the uninstall after the program ended ended with $status"
[ -e "$install_dir" ] && fail "the uninstall after the program ended left $install_dir"
no_entry || fail "the uninstall after the program ended left its entry"
echo "a running copy stopped the install and the uninstall, and nothing changed"
