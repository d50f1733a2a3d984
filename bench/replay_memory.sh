#!/bin/bash
# Peak memory and time of plugin-host replaying the four-unit example for
# 12 minutes, 2 hours and 10 hours of simulated time, once with its trace and
# timeline written (to a scratch folder) and once with no outputs:
#   bench/replay_memory.sh [BUILD_DIR]
# BUILD_DIR defaults to build/bench. Needs GNU time (/usr/bin/time).
set -eu -o pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
host=$build/plugin-host
if [ ! -x "$host" ]; then
    echo "no $host: build it first (cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
fi
out=$(mktemp -d) || exit 1
trap 'rm -rf "${out:?}"' EXIT
cp examples/four-units/*.ini "$out/"

for length in 12min 2h 10h; do
    # The example's journey, then on at the same speed until the time is up.
    sed -e "s/^until .*/until $length/" examples/four-units/four-units.scenario >"$out/long.scenario"
    for outputs in "trace and timeline" "none"; do
        if [ "$outputs" = none ]; then
            set -- --trace - --timeline - -q
        else
            set -- --trace "$out/long.csv" --timeline "$out/long.svg" -q
        fi
        /usr/bin/time -f '%M %e' -o "$out/time.txt" "$host" run "$out/long.scenario" "$@" --no-progress
        read -r kilobytes seconds <"$out/time.txt"
        trace=$([ -f "$out/long.csv" ] && du -m "$out/long.csv" | cut -f1 || echo 0)
        printf '%-5s %-18s peak %4d MB  %6.2f s  trace %d MB\n' "$length" "$outputs" $((kilobytes / 1024)) \
            "$seconds" "$trace"
        rm -f "${out:?}/long.csv" "${out:?}/long.svg"
    done
done
