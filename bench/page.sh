#!/bin/sh
# The timeline page of a two-hour drive at 16 ms frames (450,000 frames, a
# changeover every 4 km, AC and DC by turns): its size, and in headless
# Chromium the time it takes to open and to redraw a zoom:
#   bench/page.sh [BUILD_DIR]
# BUILD_DIR defaults to build/linux. Needs Node and the packages of
# tests/page (scripts/test installs them), and Debian's chromium.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/linux}
host=$build/plugin-host
if [ ! -x "$host" ]; then
    echo "no $host: build it first (cmake --preset linux && cmake --build --preset linux)" >&2
    exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
cp examples/ac-to-dc/*.ini "$work/"
{
    echo "frame 16ms"
    echo "start 8h 0m"
    echo "vehicle MainCircuit.ini OLM_CT.ini"
    echo "beacon 703 1"
    echo "restart"
    echo "reverser 1"
    echo "power 4"
    echo "speed 120km/h"
    # 240 km in two hours; at each changeover the driver shuts off, keys the
    # new system in the dead section and notches up again beyond it.
    awk 'BEGIN {
        for (k = 1; k * 4000 < 240000; ++k) {
            at = k * 4000; ac = k % 2 == 0; key = ac ? 8 : 7
            printf "at %dm power 0\n", at - 100
            printf "at %dm beacon 701\n", at
            printf "at %dm beacon 703 %d\n", at + 20, ac
            printf "at %dm key %d down\n", at + 30, key
            printf "at %dm key %d up\n", at + 35, key
            printf "at %dm beacon 701\n", at + 40
            printf "at %dm power 4\n", at + 500
        }
    }'
    echo "until 10h"
} >"$work/drive.scenario"
start=$(date +%s.%N)
"$host" run "$work/drive.scenario" --trace - --timeline - --html "$work/drive.html" -q --no-progress
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "plugin-host run --html: %.2f s\n", e - s }'
PAGE="$work/drive.html" node bench/page_times.mjs
