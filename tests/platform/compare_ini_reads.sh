#!/bin/sh
# The differential test of our INI reader against the Windows profile
# functions: the Linux ini_probe writes COUNT generated files (fixed SEED),
# reads every key of both INI files from each with our reader, the Windows
# ini_probe reads them under Wine with GetPrivateProfileIntW and
# GetPrivateProfileStringW as the DLL calls them, and the two outputs must be
# the same line for line. On a difference the files are kept and the first
# differing reads are shown.
#
# Usage: compare_ini_reads.sh LINUX_PROBE WINDOWS_PROBE [SEED [COUNT]]
set -eu
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
    sed -n 's/^# Usage: //p' "$0" >&2
    exit 2
fi
linux_probe=$1 windows_probe=$2 seed=${3:-1} count=${4:-3000}
here=$(cd "$(dirname "$0")" && pwd)
wine_run=${MC_WINE_RUN:-$here/../../scripts/wine-run}
work=$(mktemp -d "${TMPDIR:-/tmp}/mc-ini-reads.XXXXXX") || exit 1

"$linux_probe" --generate "$seed" "$count" "$work/files"
"$linux_probe" --read "$work/files" "$work/linux.txt"
"$wine_run" "$windows_probe" --read "$work/files" "$work/windows.txt"

# Nine keys a file: a probe that stopped early (a Wine server killed under it, say) is no agreement.
for side in linux windows; do
    lines=$(wc -l <"$work/$side.txt")
    if [ "$lines" -ne $((9 * count)) ]; then
        echo "the $side probe stopped after $((lines / 9)) of $count files; they are in $work/files" >&2
        exit 1
    fi
done
if cmp -s "$work/linux.txt" "$work/windows.txt"; then
    echo "$count generated INI files (seed $seed) read alike by our reader and the Windows profile functions"
    rm -rf "${work:?}"
    exit 0
fi
differing=$(diff "$work/linux.txt" "$work/windows.txt" | sed -n 's/^< \([^ ]*\) .*/\1/p' | sort -u | wc -l)
echo "$differing of $count generated INI files (seed $seed) read differently (- our reader, + Windows):" >&2
diff -u "$work/linux.txt" "$work/windows.txt" | sed -n '3,40p' | cut -c1-200 >&2 || true
echo "The files are in $work/files" >&2
exit 1
