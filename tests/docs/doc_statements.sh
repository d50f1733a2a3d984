#!/bin/sh
# The numbers, timings and rules the manuals state, each shown by a small
# scenario in tests/docs/statements/ that plugin-host replays: its trace must
# hold what the scenario's `# expect` lines say, so that a manual cannot drift
# from the module. A `.expect` file holds such lines for a bundled example
# (`# replay PATH`, from the top of the tree).
#
#   # expect ROWS | COLUMN=VALUE ...   every check on the rows chosen
#   ROWS: frame N, time N (time_ms), last, every, first CONDITION (the first
#   row that meets it; there must be one); `# expect never CONDITION` holds no
#   row meets it. A CONDITION is COLUMN=VALUE, or COLUMN~TEXT for a column
#   that holds TEXT. `# exit N`: the run must end with status N, its trace
#   unread.
#
# Usage: doc_statements.sh SOURCE_DIR PLUGIN_HOST MODULE CRASHING_MODULE SANITIZED(0 or 1)
set -eu
[ $# = 5 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
source_dir=$1
host=$2
module=$3
crashing=$4
sanitized=$5

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
failures=0
fail() {
    echo "FAIL  $1"
    failures=$((failures + 1))
}

# check TRACE EXPECTATIONS: prints one line for each expectation the trace does not meet.
check() {
    awk -F, -v expectations="$2" '
        function meets(cond, row,    at, col, want) {
            if ((at = index(cond, "=")) > 0) {
                col = substr(cond, 1, at - 1); want = substr(cond, at + 1)
                if (!(col in column)) { print "no column " col; bad = 1; return 0 }
                return cell[row, column[col]] == want
            }
            at = index(cond, "~")
            col = substr(cond, 1, at - 1); want = substr(cond, at + 1)
            if (at == 0 || !(col in column)) { print "no column in " cond; bad = 1; return 0 }
            return index(cell[row, column[col]], want) > 0
        }
        NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
        { rows++; for (i = 1; i <= NF; i++) cell[rows, i] = $i }
        END {
            n = split(expectations, lines, "\n")
            for (k = 1; k <= n; k++) {
                line = lines[k]
                sub(/^# expect /, "", line)
                bar = index(line, " | ")
                rowsPart = bar ? substr(line, 1, bar - 1) : line
                checks = bar ? substr(line, bar + 3) : ""
                from = 0; to = -1
                if (rowsPart ~ /^frame [0-9]+$/) { from = to = substr(rowsPart, 7) + 1 }
                else if (rowsPart ~ /^time [0-9]+$/) {
                    for (r = 1; r <= rows; r++) if (cell[r, column["time_ms"]] == substr(rowsPart, 6)) { from = to = r; break }
                } else if (rowsPart == "last") { from = to = rows }
                else if (rowsPart == "every") { from = 1; to = rows }
                else if (rowsPart ~ /^first /) {
                    for (r = 1; r <= rows; r++) if (meets(substr(rowsPart, 7), r)) { from = to = r; break }
                } else if (rowsPart ~ /^never /) {
                    for (r = 1; r <= rows; r++) if (meets(substr(rowsPart, 7), r)) {
                        print "frame " cell[r, 1] " meets " substr(rowsPart, 7) ": " lines[k]; break
                    }
                    continue
                }
                if (from < 1 || from > rows) { print "no row for: " lines[k]; continue }
                m = split(checks, each, " ")
                for (r = from; r <= to; r++) for (c = 1; c <= m; c++) if (!meets(each[c], r)) {
                    split(each[c], name, /[=~]/)
                    print "frame " cell[r, 1] ": " name[1] " is \"" cell[r, column[name[1]]] "\", expected " each[c]
                    r = to
                    break
                }
            }
        }' "$1"
}

for file in "$source_dir"/tests/docs/statements/*.scenario "$source_dir"/tests/docs/statements/*.expect; do
    name=$(basename "$file")
    scenario=$file
    replay=$(sed -n 's/^# replay //p' "$file")
    [ -z "$replay" ] || scenario=$source_dir/$replay
    status=$(sed -n 's/^# exit //p' "$file")
    expectations=$(grep '^# expect ' "$file" || true)
    if [ -z "$expectations" ] && [ -z "$status" ]; then
        fail "$name: neither an expectation nor an exit status"
        continue
    fi
    set -- --plugin "$module" --trace "$work/$name.csv" --timeline - -q --no-progress
    got=0
    (cd "$work" && timeout 60 "$host" run "$scenario" "$@") >"$work/out" 2>"$work/err" || got=$?
    if [ "$got" != "${status:-0}" ]; then
        fail "$name: exit status $got, expected ${status:-0}"
        cat "$work/err"
        continue
    fi
    [ -z "$expectations" ] || check "$work/$name.csv" "$expectations" >"$work/misses"
    if [ -s "$work/misses" ]; then
        fail "$name:"
        cat "$work/misses"
    else
        echo "ok    $name"
    fi
    rm -f "${work:?}/misses"
done

# A plug-in that crashes ends the tool with the signal's status, after one
# line that names the export and the frame. The sanitizer build reports a
# fault itself.
signals=6
[ "$sanitized" = 1 ] || signals="6 11"
for signal in $signals; do
    printf 'panel 200 = %s\nuntil 1s\n' "$signal" >"$work/crash.scenario"
    got=0
    (cd "$work" && timeout 60 "$host" run crash.scenario --plugin "$crashing" -q --no-progress --trace - \
        --timeline -) >"$work/out" 2>"$work/err" || got=$?
    if [ "$got" != $((128 + signal)) ]; then
        fail "crash by signal $signal: exit status $got, expected $((128 + signal))"
    elif [ "$sanitized" = 0 ] && ! grep -q "^the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.000 m (signal $signal)\$" "$work/err"; then
        fail "crash by signal $signal: not the crash line on stderr: $(head -c 300 "$work/err")"
    else
        echo "ok    crash by signal $signal: status $got"
    fi
done

# Integer keys read a leading sign: what `check` says the module reads.
mkdir "$work/signs"
printf '[Index]\nPPwr=-1\n' >"$work/signs/OLM_CT.ini"
printf '[unit]\nUnitCount=+3\n' >"$work/signs/MainCircuit.ini"
"$host" check "$work/signs" >"$work/out" 2>&1 || true
for line in '[Index] PPwr = "-1" (line 2): reads -1 ' '[unit] UnitCount = "+3" (line 2): reads 3, so 3 units '; do
    grep -qF -- "$line" "$work/out" || { fail "signs: no '$line' in the check report"; cat "$work/out"; }
done
[ "$failures" -eq 0 ]
