#!/bin/sh
# A silent install and uninstall under wine leave exactly what they should:
# the install adds the program, its uninstaller (under a name of its own),
# the Start-menu shortcut and the user's uninstall entry (HKCU) with what the
# installed-programs list shows, nothing else and nothing for all users; the
# uninstall takes all of it away again. With kt17ctl.exe, the install puts it
# beside the program, and the installed copy runs.
#   check_installer.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe> [<kt17ctl.exe>]
set -eu
. "$(dirname "$0")/installer_env.sh"
ctl=${1:-}

snapshot "$work/before"
no_entry || fail "an uninstall entry is there before the install (left by an earlier run? remove the build's wineprefix)"

run_silent "$setup"
[ "$status" -eq 0 ] || fail "the install ended with $status"
snapshot "$work/installed"
comm -13 "$work/before" "$work/installed" >"$work/added"
comm -23 "$work/before" "$work/installed" >"$work/removed"
rel() { echo "./${1#"$prefix/drive_c/"}"; }
{
  rel "$install_dir"
  rel "$install_dir/kt17-updater.exe"
  rel "$install_dir/kt17-updater-uninstall.exe"
  rel "$programs_menu/kt17-updater.lnk"
  [ -z "$ctl" ] || rel "$install_dir/kt17ctl.exe"
} | sort >"$work/expected"
extra=$(grep -vxF -f "$work/expected" "$work/added" || true)
[ -z "$extra" ] || fail "the install also added $extra"
for wanted in $(tr ' ' '?' <"$work/expected"); do
  grep -qx "$(echo "$wanted" | tr '?' ' ')" "$work/added" || fail "the install did not add $wanted"
done
[ -s "$work/removed" ] && fail "the install removed $(head -1 "$work/removed")"
cmp -s "$program" "$install_dir/kt17-updater.exe" || fail "the installed program is not the one built"
project_version=$(sed -n 's/^project(kt17_updater VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../../CMakeLists.txt")
ctl_kib=0
if [ -n "$ctl" ]; then
  cmp -s "$ctl" "$install_dir/kt17ctl.exe" || fail "the installed kt17ctl.exe is not the one built"
  ctl_kib=$(( $(stat -c %s "$install_dir/kt17ctl.exe") / 1024 ))
  # The installed copy, by its Windows path, as a console user runs it.
  status=0
  "$wine" "$win_install_dir\\kt17ctl.exe" --version >"$work/ctl-version" 2>"$work/ctl-version.err" || status=$?
  [ "$status" -eq 0 ] || fail "the installed kt17ctl.exe --version ended with $status: $(cat "$work/ctl-version.err")"
  tr -d '\r' <"$work/ctl-version" >"$work/ctl-version.txt"
  [ "$(head -n 1 "$work/ctl-version.txt")" = "kt17ctl $project_version" ] ||
    fail "the installed kt17ctl.exe --version said: $(cat "$work/ctl-version.txt")"
  grep -qE '^Образ прошивки: SHA-256 [0-9a-f]{64}$' "$work/ctl-version.txt" ||
    fail "the installed kt17ctl.exe --version names no image digest: $(cat "$work/ctl-version.txt")"
  echo "installed kt17ctl.exe --version: $(tr '\n' '|' <"$work/ctl-version.txt")"
  # No instrument in this prefix: list says so and ends with its own code.
  status=0
  "$wine" "$win_install_dir\\kt17ctl.exe" list >/dev/null 2>"$work/ctl-list.err" || status=$?
  [ "$status" -eq 3 ] || fail "the installed kt17ctl.exe list without an instrument ended with $status, not 3"
  tr -d '\r' <"$work/ctl-list.err" | grep -qx "Подключите устройство" ||
    fail "the installed kt17ctl.exe list without an instrument said: $(cat "$work/ctl-list.err")"
fi

# The entry: what the installed-programs list shows and runs.
entry=$(entry_state)
[ -n "$entry" ] || fail "no uninstall entry in HKCU"
value() { printf "%s\n" "$entry" | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }
expect() { [ "$(value "$1")" = "$2" ] || fail "the uninstall entry's $1 is '$(value "$1")', not '$2'"; }
value DisplayName | grep -q '^kt17-updater' || fail "the uninstall entry is not named kt17-updater"
expect DisplayVersion "$project_version"
expect Publisher "kt17-updater maintainers"
expect InstallLocation "$win_install_dir"
expect DisplayIcon "$win_install_dir\\kt17-updater.exe"
expect UninstallString "\"$win_install_dir\\kt17-updater-uninstall.exe\""
expect QuietUninstallString "\"$win_install_dir\\kt17-updater-uninstall.exe\" /S"
# EstimatedSize: KiB of what was installed, as a DWORD (reg prints it in hex).
size=$(printf '%d' "$(value EstimatedSize)")
files_kib=$(( ($(stat -c %s "$install_dir/kt17-updater.exe") + $(stat -c %s "$install_dir/kt17-updater-uninstall.exe")) / 1024 + ctl_kib ))
[ "$size" -ge "$files_kib" ] && [ "$size" -le $((files_kib + 3)) ] ||
  fail "the uninstall entry's EstimatedSize is $size KiB; the installed files take $files_kib KiB"
"$wine" reg query "$machine_key" >/dev/null 2>&1 && fail "an uninstall entry was written for all users"

uninstall_as_users_do "$install_dir"
[ -e "$install_dir" ] && fail "the uninstall left $install_dir"
snapshot "$work/uninstalled"
cmp -s "$work/before" "$work/uninstalled" || {
  echo "FAIL: the uninstall did not leave the prefix as it was:"
  diff "$work/before" "$work/uninstalled" || true
  exit 1
}
no_entry || fail "the uninstall left its entry"
echo "install and uninstall left exactly what they should"
