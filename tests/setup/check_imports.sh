#!/bin/sh
# The setup programs run elevated, often from a download folder: every
# library they import when they start must be one the system only ever takes
# from its own folder (its known libraries). Any other is looked for beside
# the program first, where a planted copy would run before the program does.
#   check_imports.sh OBJDUMP PROGRAM... [-- PROGRAM...]
# The programs after "--" are checked when they are built (the release build
# is skipped while working).
objdump=$1
shift
known="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll msvcrt.dll
       comdlg32.dll shlwapi.dll ws2_32.dll rpcrt4.dll setupapi.dll imm32.dll psapi.dll sechost.dll
       nsi.dll normaliz.dll imagehlp.dll msctf.dll wldap32.dll clbcatq.dll difxapi.dll ntdll.dll"
optional=0
failed=0
checked=0
for program in "$@"; do
  if [ "$program" = "--" ]; then
    optional=1
    continue
  fi
  if [ ! -f "$program" ]; then
    if [ "$optional" = 1 ]; then
      echo "not built, not checked: $program"
      continue
    fi
    echo "missing: $program"
    failed=1
    continue
  fi
  names=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
  if [ -z "$names" ]; then
    echo "no import table read from $program"
    failed=1
    continue
  fi
  checked=$((checked + 1))
  for name in $names; do
    case " $(echo $known) " in
      *" $name "*) ;;
      *)
        echo "$program imports $name, which is looked for beside the program first"
        failed=1
        ;;
    esac
  done
done
[ "$checked" -gt 0 ] || failed=1
exit $failed
