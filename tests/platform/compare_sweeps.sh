#!/bin/sh
# Sweeps every bundled scenario (and the long-train case of tests/host) with
# the Linux plugin-host on MainCircuit.so and with plugin-host.exe on
# MainCircuit.dll under Wine, and compares the matrices and the CSVs byte for
# byte: the same runs must give the same outcomes and figures. The CSVs'
# replay column is each system's own command line, and is left out.
#
# Usage: compare_sweeps.sh LINUX_HOST WINDOWS_HOST MODULE_SO MODULE_DLL SOURCE_DIR
set -eu
[ $# = 5 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
linux_host=$1 windows_host=$2 module_so=$3 module_dll=$4 source=$5
here=$(cd "$(dirname "$0")" && pwd)
wine_run=${MC_WINE_RUN:-$here/../../scripts/wine-run}
work=$(mktemp -d "${TMPDIR:-/tmp}/mc-sweeps.XXXXXX") || exit 1
trap 'rm -rf "${work:?}"' EXIT

# The matrix alone: from its header to the blank line after it.
matrix() {
    tr -d '\r' <"$1" | sed -n '/^km\/h/,/^$/p'
}

# The CSV without its replay column.
figures() {
    python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
drop = rows[0].index("replay") if rows and "replay" in rows[0] else None
out = csv.writer(sys.stdout, lineterminator="\n")
for row in rows:
    out.writerow([f for i, f in enumerate(row) if i != drop])
' "$1"
}

status=0 count=0
for scenario in "$source"/examples/*/*.scenario "$source"/tests/host/sweeps/*.scenario; do
    name=$(basename "$scenario" .scenario)
    "$linux_host" sweep "$scenario" --plugin "$module_so" -j 4 --csv "$work/$name.linux.csv" --svg - \
        --no-progress >"$work/$name.linux.txt" 2>&1 || [ $? = 1 ]
    "$wine_run" "$windows_host" sweep "$scenario" --plugin "$module_dll" -j 4 --csv "$work/$name.windows.csv" \
        --svg - --no-progress >"$work/$name.windows.txt" 2>&1 || [ $? = 1 ]
    count=$((count + 1))
    if ! matrix "$work/$name.linux.txt" | grep -q .; then
        echo "$name: no matrix from the Linux host" >&2; cat "$work/$name.linux.txt" >&2; status=1
    elif [ "$(matrix "$work/$name.linux.txt")" != "$(matrix "$work/$name.windows.txt")" ]; then
        echo "$name: the matrices differ" >&2; status=1
    elif [ "$(figures "$work/$name.linux.csv")" != "$(figures "$work/$name.windows.csv")" ]; then
        echo "$name: the CSVs differ" >&2
        figures "$work/$name.linux.csv" >"$work/linux.figures"
        figures "$work/$name.windows.csv" >"$work/windows.figures"
        diff "$work/linux.figures" "$work/windows.figures" | head -5 >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "$count sweeps: Linux and Windows identical"
exit "$status"
