#!/bin/sh
# The installer's pages as a user meets them with the program running (see
# installer_driver_win.cpp): the title tells a test build, the installer asks
# to close the program, and its finish page starts the new one.
#   check_interactive.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe>
#                        <kt17_installer_driver.exe> <test|real>
set -eu
. "$(dirname "$0")/installer_env.sh"
driver=$1
build_kind=$2

no_entry || fail "an uninstall entry is there before the install"
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the first install ended with $status"
printf 'an earlier build' >>"$install_dir/kt17-updater.exe"
start_program
"$wine" "$driver" "$(win_path "$setup")" "$win_install_dir\\kt17-updater.exe" "$build_kind" ||
  fail "the installer's pages did not go as they should"
wait "$program_pid" 2>/dev/null || true
program_pid=""
cmp -s "$program" "$install_dir/kt17-updater.exe" || fail "the interactive install did not replace the program"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] || fail "the uninstall ended with $status"
