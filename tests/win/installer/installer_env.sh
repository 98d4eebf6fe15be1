# Sourced by the installer checks: the build's wine prefix and the places the
# installer writes to, seen from both sides, and what the checks do there.
# Takes the check's first four arguments and shifts them away, so that $1 is
# the check's first argument of its own: wine (the build's kt17-wine), setup
# (the installer), program (kt17-updater.exe), probe (kt17_installer_probe.exe).
# Sets: prefix, local_appdata, programs_menu, install_dir (Unix paths),
# win_install_dir (the same folder as Windows names it), key, work.

wine=$1 setup=$2 program=$3 probe=$4
shift 4

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt17-updater'
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kt17-updater'
"$wine" cmd /c exit 0  # the prefix is made on first use
prefix=$(realpath -m "${KT17_WINEPREFIX:-$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine")}")
# Through the drive's link, resolved, so paths compare with the prefix's.
unix_path() { realpath -m "$("$wine" winepath -u "$1" 2>/dev/null | tr -d '\r')"; }
win_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
win_local_appdata=$("$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
local_appdata=$(unix_path "$win_local_appdata")
programs_menu=$(unix_path "$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
win_install_dir="$win_local_appdata\\Programs\\kt17-updater"
install_dir="$local_appdata/Programs/kt17-updater"
# The user's own programs folder is the system's (Windows makes it when a
# program first asks for it); it is there before and stays.
mkdir -p "$local_appdata/Programs"
work=$(mktemp -d)
program_pid=""
# Whatever happened, the next check finds the profile without kt17-updater.
cleanup() {
  stop_program
  "$wine" reg delete "$key" /f >/dev/null 2>&1 || true
  rm -rf "$install_dir" "$programs_menu/kt17-updater.lnk" "$work"
}
trap cleanup EXIT

fail() { printf "FAIL: %s\n" "$*"; exit 1; }

# Everything of the prefix but what comes and goes by itself (temporary files).
snapshot() {
  (cd "$prefix/drive_c" && find . \( -iname temp -prune \) -o -print | sort) >"$1"
}
# The files of a folder with their sums, and the uninstall entry as it is.
folder_state() { (cd "$1" && find . -type f -exec md5sum {} + | sort); }
entry_state() { "$wine" reg query "$key" /s 2>/dev/null | tr -d '\r' || true; }
no_entry() { ! "$wine" reg query "$key" >/dev/null 2>&1; }

# The installed program as a user starts it (its Windows path), until
# stop_program; returns once it holds its single-instance semaphore.
start_program() {
  "$wine" "$win_install_dir\\kt17-updater.exe" >/dev/null 2>&1 &
  program_pid=$!
  "$wine" "$probe" held "$win_install_dir\\kt17-updater.exe" 60 || fail "the installed program did not start"
}
stop_program() {
  [ -n "$program_pid" ] || return 0
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  "$wine" "$probe" free "$win_install_dir\\kt17-updater.exe" 30 || fail "the program did not end"
}

# A silent run's exit code, as the caller's $status (/D=, the folder, must
# come last).
run_silent() {
  status=0
  run_silent_program=$1
  shift
  "$wine" "$run_silent_program" /S "$@" || status=$?
}
# The uninstaller copies itself away and runs from there, so the command a
# user or a tool runs ends at once with 0. Its exit code comes from running a
# copy as it does itself, told where the installation is.
uninstall_status() {
  cp "$1/kt17-updater-uninstall.exe" "$work/uninstall-copy.exe"
  status=0
  "$wine" "$work/uninstall-copy.exe" /S "_?=$(win_path "$1")" || status=$?
}
# The way users and the installed-programs list run it; returns once the
# copy it started (NSIS names it Un.exe) has ended.
uninstall_as_users_do() {
  "$wine" "$1/kt17-updater-uninstall.exe" /S
  "$wine" "$probe" gone Un.exe 60 || fail "the uninstaller's copy did not end"
}
