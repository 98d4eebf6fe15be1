#!/bin/sh
# Every file the build signs carries a signature that verifies against the
# certificates the build trusts (osslsigncode verify): the program, kt17ctl
# where the tree has it, the installer, and the uninstaller the installer
# writes (signed inside the installer, so installed as it was signed).
#   check_signatures.sh <kt17-wine> <setup.exe> <kt17-updater.exe> <kt17_installer_probe.exe>
#                       <osslsigncode> <trusted certificates, or "" for the system's> [kt17ctl.exe]
set -eu
. "$(dirname "$0")/installer_env.sh"
osslsigncode=$1
trusted=$2
ctl=${3:-}

verify() {
  "$osslsigncode" verify ${trusted:+-CAfile "$trusted"} -in "$1" >"$work/verify" 2>&1 || {
    cat "$work/verify"
    fail "the signature of $1 does not verify"
  }
  echo "signature verifies: $1"
}
verify "$program"
[ -z "$ctl" ] || verify "$ctl"
verify "$setup"
no_entry || fail "an uninstall entry is there before the install"
run_silent "$setup"
[ "$status" -eq 0 ] || fail "the install ended with $status"
verify "$install_dir/kt17-updater-uninstall.exe"
uninstall_status "$install_dir"
[ "$status" -eq 0 ] || fail "the uninstall ended with $status"
