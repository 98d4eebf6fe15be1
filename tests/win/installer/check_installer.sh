#!/bin/sh
# A silent install and uninstall under wine leave exactly what they should:
# the install adds the program, its uninstaller, the Start-menu shortcut and
# the user's uninstall entry (HKCU), nothing else and nothing for all users;
# the uninstall takes all of it away again.
#   check_installer.sh <kt17-wine> <setup.exe> <kt17-updater.exe>
set -eu
wine=$1
setup=$2
program=$3
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt17-updater'
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt17-updater'
"$wine" cmd /c exit 0  # the prefix is made on first use
prefix=$(realpath -m "${KT17_WINEPREFIX:-$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine")}")
# Through the drive's link, resolved, so paths compare with the prefix's.
unix_path() { realpath -m "$("$wine" winepath -u "$1" 2>/dev/null | tr -d '\r')"; }
local_appdata=$(unix_path "$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
programs_menu=$(unix_path "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
install_dir="$local_appdata/Programs/kt17-updater"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Everything of the prefix but what comes and goes by itself (temporary files).
snapshot() {
  (cd "$prefix/drive_c" && find . \( -iname temp -prune \) -o -print | sort) >"$1"
}
fail() { echo "FAIL: $*"; exit 1; }

# The user's own programs folder is the system's (Windows makes it when a
# program first asks for it); it is there before and stays.
mkdir -p "$local_appdata/Programs"
snapshot "$work/before"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "an uninstall entry is there before the install (left by an earlier run? remove the build's wineprefix)"

"$wine" "$setup" /S
snapshot "$work/installed"
comm -13 "$work/before" "$work/installed" >"$work/added"
comm -23 "$work/before" "$work/installed" >"$work/removed"
rel() { echo "./${1#"$prefix/drive_c/"}"; }
{
  rel "$install_dir"
  rel "$install_dir/kt17-updater.exe"
  rel "$install_dir/uninstall.exe"
  rel "$programs_menu/kt17-updater.lnk"
} | sort >"$work/expected"
extra=$(grep -vxF -f "$work/expected" "$work/added" || true)
[ -z "$extra" ] || fail "the install also added $extra"
for wanted in $(tr ' ' '?' <"$work/expected"); do
  grep -qx "$(echo "$wanted" | tr '?' ' ')" "$work/added" || fail "the install did not add $wanted"
done
[ -s "$work/removed" ] && fail "the install removed $(head -1 "$work/removed")"
cmp -s "$program" "$install_dir/kt17-updater.exe" || fail "the installed program is not the one built"

entry=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r') || fail "no uninstall entry in HKCU"
for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
  echo "$entry" | grep -q "$value" || fail "the uninstall entry has no $value"
done
echo "$entry" | grep -q 'DisplayName.*kt17-updater' || fail "the uninstall entry is not named kt17-updater"
"$wine" reg query "$machine_key" >/dev/null 2>&1 && fail "an uninstall entry was written for all users"

# The uninstaller copies itself away and runs from there, as it does for a user.
"$wine" "$install_dir/uninstall.exe" /S
for _ in $(seq 1 150); do
  [ -e "$install_dir" ] || break
  sleep 0.2
done
[ -e "$install_dir" ] && fail "the uninstall left $install_dir"
sleep 1
snapshot "$work/uninstalled"
cmp -s "$work/before" "$work/uninstalled" || {
  echo "FAIL: the uninstall did not leave the prefix as it was:"
  diff "$work/before" "$work/uninstalled" || true
  exit 1
}
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the uninstall left its entry"
echo "install and uninstall left exactly what they should"
