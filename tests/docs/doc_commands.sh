#!/bin/sh
# Runs every command that README.md and docs/*.md give their reader in an
# `sh` block, as written, so that a manual cannot tell anyone to run what
# no longer works.
#
# Usage: doc_commands.sh SOURCE_DIR BINARY_DIR   (CTest, in each preset)
#        doc_commands.sh --tree                  (scripts/test, at its end)
#
# CTest runs the commands on the programs of its own build (those naming
# build/linux/ in the linux preset, build/windows/ in the windows preset, ...)
# in a scratch folder that mirrors the top of the tree, with build/NAME being
# this build. The others need the whole tree (builds, the example, the
# benchmarks): --tree runs them from the top of the tree. Long commands run
# with a shorter parameter; commands that the test command itself runs are
# checked to be there as written; the two that rewrite golden files are only
# listed, since running them would rewrite what the tests compare with.
set -eu
if [ "${1:-}" = --tree ]; then
    mode=tree
    source_dir=$(cd "$(dirname "$0")/../.." && pwd)
    build_name=""
else
    [ $# = 2 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
    mode=build
    source_dir=$(cd "$1" && pwd)
    binary_dir=$(cd "$2" && pwd)
    build_name=$(basename "$binary_dir")
fi
cd "$source_dir"

# Long runs and the shorter parameter they run with here.
shorten() {
    sed -e 's/MC_SOAK_DAYS=30 /MC_SOAK_DAYS=0.01 /' \
        -e 's/^FUZZ_SECONDS=3600 //' \
        -e 's#^bench/recorder_cost.sh$#bench/recorder_cost.sh build/bench 0.05#' \
        -e 's/--benchmark_repetitions=9 --benchmark_min_time=0.2/--benchmark_repetitions=1 --benchmark_min_time=0.01/'
}

# Commands that the test command runs itself: the command, then the file
# that must hold it as written.
covered="scripts/test	.ci/run
scripts/fuzz-smoke	scripts/test
cmake --preset linux && cmake --build --preset linux && ctest --preset linux	scripts/test
sh tests/platform/compare_traces.sh build/linux/plugin-host build/windows/plugin-host.exe \"\$PWD/build/linux/MainCircuit.so\" \"\$PWD/build/windows/MainCircuit.dll\" examples	scripts/test"

# Commands whose report flags something on purpose, so that they exit 1:
# `check` on a bundled example, whose folder holds INI files but no module.
flags="build/linux/plugin-host check examples/four-units"

# Commands that rewrite the golden files the tests compare with.
never="cmake --build --preset linux --target update-golden
MC_UPDATE_GOLDEN=1 ctest --preset windows -R ini_corpus"

# FILE<tab>COMMAND for each command of an sh block: continued lines joined,
# comments after the command dropped.
extract() {
    for file in README.md docs/*.md; do
        awk -v file="$file" '
            /^```sh$/ { inside = 1; next }
            /^```/ { inside = 0; next }
            !inside { next }
            {
                line = $0
                sub(/^[ \t]+/, "", line)
                if (pending != "") line = pending " " line
                if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); pending = line; next }
                pending = ""
                sub(/[ \t]+#.*$/, "", line)
                if (line != "" && line !~ /^#/) print file "\t" line
            }' "$file"
    done
}

# The same file with its continued lines joined, as the shell reads it.
joined() {
    awk '{ line = $0; if (pending != "") { sub(/^[ \t]+/, "", line); line = pending " " line }
           if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); pending = line; next }
           pending = ""; print line }' "$1"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/mc-doc-commands.XXXXXX") || exit 1
trap 'rm -rf "${work:?}"' EXIT
if [ "$mode" = build ]; then
    # The top of the tree as the manuals' reader sees it, with this build as build/NAME.
    sandbox=$work/tree
    mkdir -p "$sandbox/build"
    for entry in "$source_dir"/* "$source_dir"/.ci; do
        [ "$(basename "$entry")" = build ] || ln -s "$entry" "$sandbox/$(basename "$entry")"
    done
    ln -s "$binary_dir" "$sandbox/build/$build_name"
fi

extract >"$work/commands"
[ -s "$work/commands" ] || { echo "no commands found in the manuals" >&2; exit 1; }
status=0
ran=0
tab=$(printf '\t')
while IFS="$tab" read -r file command; do
    short=$(printf '%s\n' "$command" | shorten)
    if printf '%s\n' "$never" | grep -qxF -- "$command"; then
        [ "$mode" = build ] && echo "not run (rewrites golden files): $command"
        continue
    fi
    evidence=$(printf '%s\n' "$covered" | awk -F "$tab" -v c="$short" '$1 == c { print $2 }')
    if [ -n "$evidence" ]; then
        if [ "$mode" = build ] && ! joined "$evidence" | grep -qF -- "$short"; then
            echo "$file: '$short' is said to run in $evidence, which does not hold it" >&2
            status=1
        fi
        continue
    fi
    # A command on a build's programs runs in that build's CTest, the others from the top of the tree.
    target=$(printf '%s\n' "$short" | sed -nE 's#.*build/(linux|linux-asan|windows)/.*#\1#p')
    if [ "$mode" = build ] && [ "$target" = "$build_name" ]; then
        where=$sandbox
    elif [ "$mode" = tree ] && [ -z "$target" ]; then
        where=$source_dir
    else
        continue
    fi
    [ "$short" = "$command" ] && echo "$file: $command" || echo "$file: $short   (shortened: $command)"
    ran=$((ran + 1))
    expected=0
    printf '%s\n' "$flags" | grep -qxF -- "$command" && expected=1
    got=0
    (cd "$where" && sh -c "$short") >"$work/output" 2>&1 </dev/null || got=$?
    if [ "$got" -ne "$expected" ]; then
        echo "FAILED (exit status $got, expected $expected): $short" >&2
        tail -30 "$work/output" >&2
        status=1
    fi
done <"$work/commands"

# Every command named above must still be in a manual, or the lists go stale.
if [ "$mode" = build ]; then
    printf '%s\n%s\n%s\n' "$never" "$flags" "$(printf '%s\n' "$covered" | cut -f1)" | while read -r listed; do
        cut -f2 "$work/commands" | shorten | grep -qxF -- "$listed" ||
            { echo "listed in $0 but in no manual: $listed" >&2; exit 1; }
    done || status=1
fi
echo "$ran command(s) run"
exit $status
