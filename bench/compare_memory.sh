#!/bin/bash
# Time and peak memory of `run --compare` against an expected trace whose
# header is one line of 16, 64 and 256 MB (no newline in it), the case that
# once cost time in the square of the line's length:
#   bench/compare_memory.sh [BUILD_DIR] [SIZES_MB...]
# BUILD_DIR defaults to build/bench. Needs GNU time (/usr/bin/time).
set -eu -o pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
[ $# -gt 0 ] && shift
sizes=${*:-16 64 256}
host=$build/plugin-host
if [ ! -x "$host" ]; then
    echo "no $host: build it first (cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
fi
out=$(mktemp -d) || exit 1
trap 'rm -rf "${out:?}"' EXIT
printf 'until 1s\n' >"$out/short.scenario"

for megabytes in $sizes; do
    head -c $((megabytes << 20)) /dev/zero | tr '\0' 'x' >"$out/expected.csv"
    status=0
    /usr/bin/time -f '%M %e' -o "$out/time.txt" "$host" run "$out/short.scenario" --trace - --timeline - -q \
        --no-progress --compare "$out/expected.csv" 2>"$out/err" || status=$?
    read -r kilobytes seconds < <(tail -n 1 "$out/time.txt")
    printf '%4d MB line  %7.2f s  peak %5d MB  exit %d  %s\n' "$megabytes" "$seconds" $((kilobytes / 1024)) \
        "$status" "$(head -c 100 "$out/err")"
    rm -f "${out:?}/expected.csv"
done
