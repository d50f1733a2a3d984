#!/bin/sh
# Holds every message the manuals quote to what plugin-host prints. A quoted
# message carries a mark a reader does not see, `TEXT`<!-- message: NAME -->;
# the case of that NAME below makes the tool print it, and stderr must hold
# TEXT, where each … stands for any text. A mark without a case, or a case
# without a mark, fails too, so neither side can drift alone.
#
# Usage: doc_messages.sh SOURCE_DIR PLUGIN_HOST MODULE SANITIZED(0 or 1)
set -eu
[ $# = 4 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
source_dir=$1
host=$2
module=$3
sanitized=$4

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
failures=0

# NAME<tab>TEXT for every marked message of the manuals (the backquotes are literal).
# shellcheck disable=SC2016
for file in "$source_dir"/README.md "$source_dir"/docs/*.md; do
    grep -o '`[^`]*`<!-- message: [a-z-]* -->' "$file" || true
done | sed -e 's/^`\(.*\)`<!-- message: \([a-z-]*\) -->$/\2\t\1/' >"$work/marked"
[ -s "$work/marked" ] || { echo "no marked message in the manuals" >&2; exit 1; }

# run_case NAME: makes the tool print the message NAME stands for, in a folder
# of its own; prints the exit status it expects.
run_case() {
    dir=$work/case-$1
    mkdir "$dir"
    cd "$dir"
    case $1 in
    unknown-command)
        "$host" rerun plain.scenario || echo "2 $?" ;;
    no-until)
        printf 'frame 16ms\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q || echo "1 $?" ;;
    frame-range)
        printf 'frame 0ms\nuntil 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q || echo "1 $?" ;;
    panel-range)
        printf 'panel 256 = 1\nuntil 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q || echo "1 $?" ;;
    vehicle-folder)
        mkdir OLM_CT.ini
        printf 'vehicle OLM_CT.ini\nuntil 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q --trace - --timeline - || echo "1 $?" ;;
    not-regular)
        mkfifo OLM_CT.ini
        printf 'vehicle OLM_CT.ini\nuntil 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q --trace - --timeline - || echo "1 $?" ;;
    too-large)
        head -c 1048577 /dev/zero | tr '\0' ';' >OLM_CT.ini
        printf 'vehicle OLM_CT.ini\nuntil 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q --trace - --timeline - || echo "1 $?" ;;
    output-folder)
        mkdir out.csv
        printf 'until 1s\n' >s.scenario
        "$host" run s.scenario --plugin "$module" -q --trace out.csv --timeline - || echo "1 $?" ;;
    out-of-memory)
        # A scenario of some 840,000 events outgrows 150 MB of address space.
        awk 'BEGIN { print "frame 1ms"; for (i = 1; i <= 840000; i++) print "at " i "ms power 1"; print "until 900s" }' \
            >s.scenario
        sh -c 'ulimit -v 150000 && exec "$@"' sh "$host" run s.scenario --plugin "$module" -q --no-progress \
            --trace - --timeline - || echo "1 $?" ;;
    *)
        echo "no case"
        return ;;
    esac
}
cases="unknown-command no-until frame-range panel-range vehicle-folder not-regular too-large output-folder out-of-memory"

# holds TEXT FILE: FILE holds TEXT, each … in it matching any text.
holds() {
    awk -v text="$1" '
        { all = all $0 "\n" }
        END {
            n = split(text, parts, "…")
            for (i = 1; i <= n; i++) {
                at = index(all, parts[i])
                if (at == 0) exit 1
                all = substr(all, at + length(parts[i]))
            }
        }' "$2"
}

tab=$(printf '\t')
while IFS="$tab" read -r name text; do
    if [ "$name" = out-of-memory ] && [ "$sanitized" = 1 ]; then
        echo "skip  $name (the sanitizer's allocator does not run out)"
        continue
    fi
    verdict=$(cd "$work" && run_case "$name" 2>"$work/$name.err" </dev/null | tail -1) || true
    want=${verdict%% *}
    got=${verdict#* }
    if [ "$verdict" = "no case" ]; then
        echo "FAIL  $name: marked in a manual, but no case here makes the tool print it"
        failures=$((failures + 1))
    elif [ -z "$verdict" ] || [ "$want" != "$got" ]; then
        echo "FAIL  $name: exit status ${got:-0}, expected ${want:-a failure}"
        failures=$((failures + 1))
    elif ! holds "$text" "$work/$name.err"; then
        echo "FAIL  $name: the manual quotes '$text', the tool printed:"
        cat "$work/$name.err"
        failures=$((failures + 1))
    else
        echo "ok    $name: $text"
    fi
done <"$work/marked"

for name in $cases; do
    cut -f1 "$work/marked" | grep -qxF "$name" ||
        { echo "FAIL  $name: a case here, but no manual quotes its message"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
