#!/bin/bash
# Instructions per Elapse counted by callgrind, with collection switched on only
# inside Elapse (everything Elapse calls included).
#   bench/instructions.sh [BUILD_DIR]            the fixed four-unit journey of 100,000 frames
#   bench/instructions.sh --scenes [BUILD_DIR]   also each benchmark scene for 1, 2 and 4 units
# BUILD_DIR defaults to build/bench (the bench preset). With ANNOTATE=1 the
# journey's instructions per source line follow; they need line tables, e.g. a build made with
#   cmake -B build/profile -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
#         -DMC_BUILD_BENCH=ON -DMC_BUILD_TESTS=OFF && cmake --build build/profile
set -eu -o pipefail
cd "$(dirname "$0")/.."
scenes=""
if [ "${1:-}" = --scenes ]; then
    scenes=1
    shift
fi
build=${1:-build/bench}
driver=$build/mc_journey
if [ ! -x "$driver" ]; then
    echo "no $driver: build it first (cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
fi
out=$(mktemp -d) || exit 1
trap 'rm -rf "${out:?}"' EXIT

# Instructions executed inside Elapse by one run of the driver with the given arguments.
count() {
    valgrind --tool=callgrind --toggle-collect=Elapse ${ANNOTATE:+--dump-instr=yes} \
        --callgrind-out-file="$out/callgrind.out" "$driver" "$@" >"$out/driver.txt" 2>"$out/valgrind.txt"
    sed -n 's/^summary: \([0-9]*\)$/\1/p' "$out/callgrind.out"
}

instructions=$(count)
cat "$out/driver.txt"
frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' "$out/driver.txt")
echo "instructions in Elapse $instructions"
awk -v i="$instructions" -v f="$frames" 'BEGIN { printf "instructions per Elapse %.0f\n", i / f }'
if [ -n "${ANNOTATE:-}" ]; then
    echo
    python3 bench/callgrind_lines.py "$out/callgrind.out" "$build/MainCircuit.so" 60
fi

if [ -n "$scenes" ]; then
    # Two runs that differ by two whole changeover cycles: the difference leaves
    # out the settling frames.
    extra=5600
    echo
    echo "scene       units  instructions per Elapse"
    for scene in steady changeover dead; do
        for units in 1 2 4; do
            short=$(count "$scene" "$units" "$extra")
            long=$(count "$scene" "$units" $((2 * extra)))
            awk -v s="$scene" -v u="$units" -v a="$short" -v b="$long" -v n="$extra" \
                'BEGIN { printf "%-11s %5d  %.0f\n", s, u, (b - a) / n }'
        done
    done
fi
