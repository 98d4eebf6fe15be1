#!/bin/sh
# kt17-updater.exe is a window program that needs nothing beside it but the
# system's own DLLs (the compiler's runtime is linked in).
#   check_program.sh <objdump> <exe>
set -eu
objdump=$1
exe=$2
headers=$("$objdump" -p "$exe")
echo "$headers" | grep -q 'Subsystem[[:space:]]*00000002' || { echo "not a window (GUI) program"; exit 1; }
status=0
for dll in $(echo "$headers" | sed -n 's/.*DLL Name: //p'); do
  echo "imports $dll"
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|advapi32.dll|msvcrt.dll|setupapi.dll|hid.dll|\
    shell32.dll|ole32.dll|uxtheme.dll|winmm.dll|version.dll) ;;
    *) echo "  not a system DLL"; status=1 ;;
  esac
done
exit $status
