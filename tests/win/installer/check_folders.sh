#!/bin/sh
# The installer writes only into a folder that is empty, new or holds
# kt17-updater already, and the uninstaller removes only what the installer
# put there:
#  - a folder holding another program's files is refused (exit code 2) and
#    left as it was, with no entry and no shortcut;
#  - files a user added to our folder stay, with the folder, after the
#    uninstall;
#  - an install in a second folder takes the entry and the shortcut; the
#    first folder's uninstall then leaves both to it;
#  - a folder of the earlier layout (the uninstaller as uninstall.exe, named
#    by the entry) is ours: the install replaces that uninstaller.
#   check_folders.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe> [<kt17ctl.exe>]
set -eu
. "$(dirname "$0")/installer_env.sh"
ctl=${1:-}
drive=$prefix/drive_c
trap 'cleanup; rm -rf "$drive/kt17-check-folders"' EXIT
base=$drive/kt17-check-folders
win_base='C:\kt17-check-folders'
no_entry || fail "an uninstall entry is there before the install"

# Another program's folder: its uninstaller under the common name, or a file
# that merely has our program's name.
for foreign in "uninstall.exe readme.txt" "kt17-updater.exe"; do
  folder=$base/foreign
  rm -rf "$folder"
  mkdir -p "$folder"
  for file in $foreign; do echo "another program's $file" >"$folder/$file"; done
  state=$(folder_state "$folder")
  run_silent "$setup" "/D=$win_base\\foreign"
  [ "$status" -ne 0 ] || fail "the install into a folder holding $foreign reported success"
  [ "$(folder_state "$folder")" = "$state" ] || fail "the install changed a folder holding $foreign"
  no_entry || fail "the refused install wrote an uninstall entry"
  [ -e "$programs_menu/kt17-updater.lnk" ] && fail "the refused install made a shortcut"
done

# An empty folder is taken; what the user adds there stays.
mkdir -p "$base/empty"
run_silent "$setup" "/D=$win_base\\empty"
[ "$status" -eq 0 ] || fail "the install into an empty folder ended with $status"
echo "the user's notes" >"$base/empty/notes.txt"
uninstall_status "$base/empty"
[ "$status" -eq 0 ] || fail "the uninstall from the folder with the user's notes ended with $status"
[ "$(ls -A "$base/empty")" = "notes.txt" ] || fail "the uninstall left $(ls -A "$base/empty") in the user's folder"
no_entry || fail "the uninstall left its entry"

# Two installs: the later one owns the entry and the shortcut.
run_silent "$setup" "/D=$win_base\\first"
[ "$status" -eq 0 ] || fail "the install into a new folder ended with $status"
# (Without /D the installer would take the folder of the entry, the first.)
run_silent "$setup" "/D=$win_install_dir"
[ "$status" -eq 0 ] || fail "the second install ended with $status"
entry=$(entry_state)
uninstall_status "$base/first"
[ "$status" -eq 0 ] || fail "the first folder's uninstall ended with $status"
[ -e "$base/first" ] && fail "the first folder's uninstall left it"
[ "$(entry_state)" = "$entry" ] || fail "the first folder's uninstall changed the second install's entry"
[ -e "$programs_menu/kt17-updater.lnk" ] || fail "the first folder's uninstall removed the second install's shortcut"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] && ! [ -e "$install_dir" ] && no_entry || fail "the second install's uninstall left something"

# The earlier layout, upgraded in place.
run_silent "$setup"
mv "$install_dir/kt17-updater-uninstall.exe" "$install_dir/uninstall.exe"
"$wine" reg add "$key" /v UninstallString /t REG_SZ /d "\"$win_install_dir\\uninstall.exe\"" /f >/dev/null
"$wine" reg add "$key" /v QuietUninstallString /t REG_SZ /d "\"$win_install_dir\\uninstall.exe\" /S" /f >/dev/null
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the install over the earlier layout ended with $status"
[ "$(ls "$install_dir" | LC_ALL=C sort)" = "$(printf 'kt17-updater-uninstall.exe\nkt17-updater.exe\n%s' "${ctl:+kt17ctl.exe}" | sed '/^$/d' | LC_ALL=C sort)" ] ||
  fail "the install over the earlier layout left $(ls "$install_dir" | tr '\n' ' ')"
entry_state | grep -q 'UninstallString.*kt17-updater-uninstall.exe' || fail "the entry still names the earlier uninstaller"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] && ! [ -e "$install_dir" ] && no_entry || fail "the upgraded install's uninstall left something"
echo "the installer kept to its own folder and the uninstaller to its own files"
