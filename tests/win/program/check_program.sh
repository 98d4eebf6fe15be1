#!/bin/sh
# kt17-updater.exe is a window program (kt17ctl.exe a console one) that
# needs nothing beside it but the system's own DLLs (the compiler's runtime
# is linked in), and that starts on Windows 7 SP1: its headers ask for no
# later system, and it imports no API set and no function Windows 7 lacks
# (newer_than_windows7.txt).
#   check_program.sh <objdump> <exe> <newer_than_windows7.txt> [console]
set -eu
objdump=$1
exe=$2
newer=$3
kind=${4:-window}
headers=$("$objdump" -p "$exe")
if [ "$kind" = console ]; then
  echo "$headers" | grep -q 'Subsystem[[:space:]]*00000003' || { echo "not a console program"; exit 1; }
else
  echo "$headers" | grep -q 'Subsystem[[:space:]]*00000002' || { echo "not a window (GUI) program"; exit 1; }
fi
status=0

# A loader refuses an image that asks for a later system than its own (6.1).
for field in OSystem Subsys; do
  major=$(echo "$headers" | sed -n "s/^Major${field}[a-zA-Z]*Version[[:space:]]*//p")
  minor=$(echo "$headers" | sed -n "s/^Minor${field}[a-zA-Z]*Version[[:space:]]*//p")
  echo "asks for ${field} version $major.$minor"
  if [ "$major" -gt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -gt 1 ]; }; then
    echo "  later than Windows 7 (6.1)"; status=1
  fi
done

for dll in $(echo "$headers" | sed -n 's/.*DLL Name: //p'); do
  echo "imports $dll"
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    api-ms-win-*|ext-ms-*) echo "  an API set: Windows 7 resolves none"; status=1 ;;
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|advapi32.dll|msvcrt.dll|setupapi.dll|hid.dll|\
    shell32.dll|ole32.dll|uxtheme.dll|winmm.dll|version.dll) ;;
    *) echo "  not a system DLL"; status=1 ;;
  esac
done

# Every imported function as "dll function", the DLL in lower case.
imports=$(echo "$headers" | awk '
  /DLL Name:/ { dll = tolower($NF); next }
  /^[[:space:]]*$/ { next }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 { print dll, $3 }')
[ -n "$imports" ] || { echo "no imported functions read from the import table"; exit 1; }
echo "$(echo "$imports" | wc -l) functions imported"
# Each one Windows 7 lacks, with the system that brought it.
newer_found=$(echo "$imports" | awk '
  NR == FNR { if ($1 !~ /^#/ && NF >= 2) { key = tolower($1) " " $2; $1 = ""; $2 = ""; sub(/^ +/, ""); since[key] = $0 }
              next }
  ($0 in since) { print "  " $0 " (since Windows " since[$0] ")" }' "$newer" -)
if [ -n "$newer_found" ]; then
  echo "imports what Windows 7 lacks:"
  echo "$newer_found"
  status=1
fi
exit $status
