#!/bin/sh
# Every Windows program the manuals tell their reader to run after
# scripts/run-example is one that run-example builds: it builds only some
# targets of the windows preset, and a missing one fails under Wine with
# c0000135 rather than a message.
# Usage: run_example_builds.sh SOURCE_DIR
set -eu
cd "$1"
targets=$(sed -n 's/.*cmake --build --preset windows .*--target \([^>]*\)>.*/\1/p' scripts/run-example)
status=0
for file in README.md docs/*.md; do
    awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0; next } inside' "$file" |
        grep -o 'build/windows/[A-Za-z0-9_.-]*\.\(exe\|dll\)' | sort -u | while read -r program; do
            name=$(basename "$program" | sed 's/\.\(exe\|dll\)$//')
            if ! printf ' %s ' "$targets" | grep -q " $name "; then
                echo "$file runs $program, which scripts/run-example does not build (it builds: $targets)" >&2
                exit 1
            fi
        done || status=1
done
exit $status
