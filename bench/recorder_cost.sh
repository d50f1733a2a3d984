#!/bin/sh
# What the recorder costs the host: the generated two-hour drive at 60 frames a
# second through the module alone and through the recorder, its instructions
# per Elapse counted by callgrind (collection on only inside Elapse), the
# slowest frame and the journal's size per hour.
#   bench/recorder_cost.sh [BUILD_DIR] [HOURS]     BUILD_DIR defaults to build/bench
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/bench}
hours=${2:-2}
driver=$build/mc_recorder_drive
if [ ! -x "$driver" ]; then
    echo "no $driver: build it first (cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT

# Instructions inside the functions matching $1 for one run of the driver
# with the rest of the arguments. The driver's own wrapper around Elapse
# takes in the recorder and the module it calls alike; Elapse alone is the
# module's own (the recorder's Elapse holds the module's, so it is not counted that way).
count() {
    pattern=$1
    shift
    valgrind --tool=callgrind "--toggle-collect=$pattern" --callgrind-out-file="$work/callgrind.out" \
        "$driver" "$@" >"$work/driver.txt" 2>"$work/valgrind.txt"
    sed -n 's/^summary: \([0-9]*\)$/\1/p' "$work/callgrind.out"
}

"$driver" "$hours"
"$driver" --recorder "$hours"
frames=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 216000 }')
module=$(count Elapse "$hours")
alone=$(count '*timedElapse*' "$hours")
recorded=$(count '*timedElapse*' --recorder "$hours")
awk -v m="$module" -v a="$alone" -v r="$recorded" -v f="$frames" 'BEGIN {
    printf "instructions per Elapse, the module alone       %.0f\n", m / f
    printf "instructions per frame the recorder adds        %.0f (%.0f%% of the module'"'"'s)\n", (r - a) / f, 100 * (r - a) / m
}'
