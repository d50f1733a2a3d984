#!/bin/sh
# Checks what a built module shows the loader: exactly the sixteen entry
# points, and for the DLL no imports beyond what every Windows has.
# Usage: check_exports.sh MODULE (MainCircuit.dll or MainCircuit.so)
set -eu
module=$1
expected="DoorClose DoorOpen Dispose Elapse GetPluginVersion HornBlow Initialize KeyDown KeyUp Load SetBeaconData SetBrake SetPower SetReverser SetSignal SetVehicleSpec"
# shellcheck disable=SC2086 # one word a name
expected=$(printf '%s\n' $expected | LC_ALL=C sort)
status=0
imports=""
case "$module" in
*.dll)
    dump=$(x86_64-w64-mingw32-objdump -p "$module")
    # The name table of the export directory: "[ n] Name" rows.
    exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | LC_ALL=C sort)
    imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | LC_ALL=C sort -u)
    for dll in $imports; do
        case "$dll" in
        KERNEL32.DLL | MSVCRT.DLL) ;;
        *)
            echo "imports $dll, which a vehicle author's machine may not have" >&2
            status=1
            ;;
        esac
    done
    ;;
*)
    exports=$(nm -D --defined-only "$module" | awk '$2 ~ /^[B-Zu]$/ {print $3}' | LC_ALL=C sort)
    ;;
esac
if [ "$exports" != "$expected" ]; then
    echo "exports of $module differ from the sixteen entry points:" >&2
    listed=$(mktemp) || exit 1
    printf '%s\n' "$expected" >"$listed"
    printf '%s\n' "$exports" | diff "$listed" - >&2 || true
    rm -f "${listed:?}"
    status=1
fi
[ $status = 0 ] && echo "$module: exports the sixteen entry points${imports:+, imports only $(printf '%s\n' "$imports" | paste -sd ' ')}"
exit $status
