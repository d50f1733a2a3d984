#!/bin/bash
# Instructions per frame of plugin-host's replay loop, counted by callgrind
# with collection switched on only inside the replay (the plug-in's Elapse, the
# linked-in module run beside it, and the host's own work), on the four-unit
# example:
#   bench/replay_instructions.sh [BUILD_DIR]
# once for a `run` with no outputs (--trace - --timeline - -q) and once for a
# run as a sweep makes it (the outcome judged frame by frame). BUILD_DIR
# defaults to build/bench; compare with the module's own figure from
# bench/instructions.sh on the same build.
set -eu -o pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
host=$build/plugin-host
if [ ! -x "$host" ]; then
    echo "no $host: build it first (cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
fi
scenario=examples/four-units/four-units.scenario
out=$(mktemp -d) || exit 1
trap 'rm -rf "${out:?}"' EXIT

frames=$("$host" run "$scenario" --trace - --timeline - --no-progress | sed -n 's/^  \([0-9]*\) frames of.*/\1/p')
echo "frames $frames"
for mode in -q --outcome; do
    valgrind --tool=callgrind --toggle-collect='replayModule*' --callgrind-out-file="$out/callgrind.out" \
        "$host" run "$scenario" --trace - --timeline - --no-progress "$mode" >/dev/null 2>"$out/valgrind.txt"
    instructions=$(sed -n 's/^summary: \([0-9]*\)$/\1/p' "$out/callgrind.out")
    awk -v m="$mode" -v i="$instructions" -v f="$frames" \
        'BEGIN { printf "replay loop, run %-9s %.0f instructions per frame\n", m, i / f }'
done
