#!/bin/sh
# The documented way from a crash offset to a source line, on a real offset:
# Elapse's, from the DLL's export table, must come out as Elapse at the line
# of its definition or of its opening brace.
# Usage: check_crash_line.sh DLL DEBUG_FILE SOURCE_DIR
set -eu
[ $# = 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
dll=$1 debug=$2 source=$3
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
# The name table's index of Elapse, then that entry of the address table.
index=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\] Elapse$/\1/p')
rva=$(printf '%s\n' "$dump" | sed -n '/Export Address Table -- Ordinal Base/,/^$/p' |
    sed -n "s/^[[:space:]]*\[[[:space:]]*$index\] +base\[[[:space:]]*[0-9]*\] \([0-9a-f]*\) Export RVA$/\1/p")
[ -n "$rva" ] || { echo "no export Elapse in $dll" >&2; exit 1; }
line=$(grep -n 'HandleSet Elapse(' "$source/plugin/exports.cpp" | cut -d: -f1)
output=$("$source/scripts/crash-line" "0x$rva" "$debug")
printf 'offset 0x%s:\n%s\n' "$rva" "$output"
case "$(printf '%s\n' "$output" | head -2 | tr '\n' ' ')" in
"Elapse plugin/exports.cpp:$line " | "Elapse plugin/exports.cpp:$((line + 1)) ") ;;
*)
    echo "expected Elapse at plugin/exports.cpp:$line or the line after" >&2
    exit 1
    ;;
esac
