#!/bin/sh
# A sweep's runs that crash, hang or end the process, and a sweep ended by a
# signal: each failed run is a cell of the matrix and a row of the CSV that
# says how it ended and how to replay it, a hung run is ended at its limit,
# and no run outlives the sweep, however the sweep ends.
# Usage: sweep_children.sh PLUGIN_HOST CRASHING_MODULE SANITIZED(0 or 1)
set -eu
host=$1
crashing=$2
sanitized=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
mkdir "$work/tmp"
TMPDIR=$work/tmp
export TMPDIR
failures=0
fail() {
    echo "FAIL  $1"
    failures=$((failures + 1))
}

# sweep NAME PANEL_LINE ARGS...: a sweep of one train at two speeds with the
# crashing module; its status in $status, its stdout in $work/NAME.out.
sweep() {
    name=$1
    printf '%s\nuntil 1s\nspeed 10km/h\n' "$2" >"$work/$name.scenario"
    shift 2
    status=0
    timeout 60 "$host" sweep "$work/$name.scenario" --plugin "$crashing" --units 1 --speeds 60,70 -j 2 \
        --csv "$work/$name.csv" --svg - --no-progress "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

# NAME | the scenario's line | what the CSV says of the run | more options
# A fault (SIGSEGV) is the sanitizers' own to report, in a build with them.
while IFS='|' read -r name line what options; do
    [ "$sanitized" = 1 ] && [ "$name" = CrashedRun ] && continue
    # shellcheck disable=SC2086 # the options are words
    sweep "$name" "$line" $options
    row=$(grep '^1 unit,60,' "$work/$name.csv" || true)
    if [ "$status" -ne 1 ]; then
        fail "$name: exit status $status, expected 1"
    elif ! grep -q '^1 unit  *!   !$' "$work/$name.out"; then
        fail "$name: no failed cells in the matrix: $(head -c 600 "$work/$name.out")"
    elif ! echo "$row" | grep -q "^1 unit,60,failed,.*,$what,.*run $work/$name.scenario --plugin .* --units 1 --speed 60,[^,]*\$"; then
        fail "$name: the CSV row is '$row'"
    else
        echo "ok    $name"
    fi
done <<TABLE
CrashedRun|panel 200 = 11|crashed: signal 11 (SIGSEGV),"the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.267 m (signal 11)"|
AbortedRun|panel 200 = 6|crashed: signal 6 (SIGABRT),"the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.267 m (signal 6)"|
EndedByThePlugIn|panel 201 = 3|exit status 3,|
HungRun|panel 202 = 1|hung: ended after the limit of 1 s,|--run-limit 1
TABLE
# A hung run, asked to end before it is killed, removes its scratch folder as
# a run ended by a signal does (the _exit's before it went with the next run).
[ -z "$(ls -A "$work/tmp")" ] || fail "HungRun: left in the temporary folder: $(ls -A "$work/tmp")"
# What a failed run said last is shown with its replay command.
grep -q 'the plug-in crashed in Elapse at frame 0' "$work/AbortedRun.out" ||
    fail "AbortedRun: the crash line is not among the worst runs"

# ---- No run outlives the sweep: ended by a signal, or killed outright (a
# background job ignores SIGINT and SIGQUIT, which a terminal sends to a
# foreground sweep, so they are not tried here).
printf 'panel 202 = 1\nuntil 1s\nspeed 10km/h\n' >"$work/killed.scenario"
for signal in TERM HUP USR1 KILL; do
    "$host" sweep "$work/killed.scenario" --plugin "$crashing" --units 1 --speeds 60,70 -j 2 --csv - --svg - \
        --no-progress >/dev/null 2>&1 &
    pid=$!
    children=''
    tries=0
    while [ "$(echo "$children" | wc -w)" -lt 2 ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        children=$(pgrep -P "$pid" || true)
        tries=$((tries + 1))
    done
    [ -n "$children" ] || fail "Sweep ended by SIG$signal: it started no run"
    kill -s "$signal" "$pid"
    wait "$pid" || true
    left=$children
    tries=0
    while [ -n "$left" ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        left=''
        for child in $children; do
            # Ended, or a zombie that its new parent has still to reap.
            case $(ps -o stat= -p "$child" 2>/dev/null || true) in
            '' | Z*) ;;
            *) left="$left $child" ;;
            esac
        done
        tries=$((tries + 1))
    done
    if [ -n "$left" ]; then
        fail "Sweep ended by SIG$signal: its runs $left still run"
        for child in $left; do
            kill -s KILL "$child" 2>/dev/null || true
        done
    else
        echo "ok    Sweep ended by SIG$signal ends its runs"
    fi
done

[ "$failures" -eq 0 ]
