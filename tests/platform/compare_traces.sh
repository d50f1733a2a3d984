#!/bin/sh
# Replays every bundled scenario with the Linux plugin-host on MainCircuit.so
# and with plugin-host.exe on MainCircuit.dll under Wine, and compares the CSV
# traces byte for byte. Any difference is a fault: both builds run the same
# arithmetic, so even the last digit of a needle must agree.
#
# Usage: compare_traces.sh LINUX_HOST WINDOWS_HOST MODULE_SO MODULE_DLL EXAMPLES_DIR
#
# MC_SCENARIO_GLOB picks the scenario files in EXAMPLES_DIR (default */*.scenario);
# MC_HOST_ARGS gives the host's arguments with {module}, {scenario} and {csv}
# as placeholders (default: run --plugin {module} --trace {csv} --timeline - -q {scenario}).
set -eu
[ $# = 5 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
linux_host=$1 windows_host=$2 module_so=$3 module_dll=$4 examples=$5
here=$(cd "$(dirname "$0")" && pwd)
wine_run=${MC_WINE_RUN:-$here/../../scripts/wine-run}
glob=${MC_SCENARIO_GLOB:-*/*.scenario}
args=${MC_HOST_ARGS:-"run --plugin {module} --trace {csv} --timeline - -q --no-progress {scenario}"}
work=$(mktemp -d "${TMPDIR:-/tmp}/mc-traces.XXXXXX") || exit 1
trap 'rm -rf "${work:?}"' EXIT

# The host's argument list with the placeholders filled in (no blanks in the values).
host_args() {
    printf '%s\n' "$args" | sed "s|{module}|$1|g; s|{scenario}|$2|g; s|{csv}|$3|g"
}

# Each host gets its own copy of the examples, so the vehicle files it copies beside its module never meet.
mkdir -p "$work/linux" "$work/windows"
cp -R "$examples" "$work/linux/examples"
cp -R "$examples" "$work/windows/examples"

status=0 count=0
for scenario in "$examples"/$glob; do
    [ -f "$scenario" ] || continue
    name=${scenario#"$examples"/}
    linux_csv=$work/linux/$(basename "$name").csv windows_csv=$work/windows/$(basename "$name").csv
    # shellcheck disable=SC2046 # the argument list is split on purpose
    if ! "$linux_host" $(host_args "$module_so" "$work/linux/examples/$name" "$linux_csv") >"$linux_csv.log" 2>&1; then
        echo "$name: Linux host failed" >&2; cat "$linux_csv.log" >&2; status=1; continue
    fi
    # shellcheck disable=SC2046
    # Wine takes absolute Unix paths as paths on its drive for the root.
    if ! "$wine_run" "$windows_host" $(host_args "$module_dll" "$work/windows/examples/$name" "$windows_csv") \
        >"$windows_csv.log" 2>&1; then
        echo "$name: Windows host failed" >&2; cat "$windows_csv.log" >&2; status=1; continue
    fi
    count=$((count + 1))
    if cmp -s "$linux_csv" "$windows_csv"; then
        echo "$name: traces identical ($(wc -l <"$linux_csv") lines)"
    else
        echo "$name: traces differ (- Linux, + Windows):" >&2
        diff -u "$linux_csv" "$windows_csv" | sed -n '1,40p' >&2 || true
        status=1
    fi
done
[ $count -gt 0 ] || { echo "no scenario matching $glob in $examples" >&2; exit 1; }
exit $status
