#!/bin/sh
# The Windows build killed outright in the middle of a run, as TerminateProcess
# ends it: the output's temporary file goes with the process, the old output
# stays, and the scratch folder it could not remove is gone after the next run.
# And a sweep's runs: one that hangs is ended at its limit and shown as a
# failed cell, and a sweep killed outright takes every run it started with it
# through its job object.
# Usage: killed_runs_wine.sh EMULATOR PLUGIN_HOST MODULE CRASHING_MODULE
set -eu
emulator=$1
host=$2
module=$3
crashing=$4

windowsPath() {
    printf 'Z:%s' "$1" | sed 's|/|\\|g'
}

failures=0
fail() {
    echo "FAIL  $1"
    failures=$((failures + 1))
}

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT

# Whether the trace's hidden temporary file is beside the old one.
temporaryThere() {
    for file in "$work"/.trace.csv.tmp-*; do
        [ -e "$file" ] && return 0
    done
    return 1
}

# The folder the Windows programs take for their temporary one, in the
# emulator's prefix. Other tests share it, so the test runs alone (RUN_SERIAL)
# and looks only at the folders that came while its run ran.
temporary=$("$emulator" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
folder=$("$emulator" winepath -u "$temporary" 2>/dev/null | tr -d '\r')
if [ ! -d "$folder" ]; then
    echo "skipped: no temporary folder of the emulator's found ($temporary)"
    exit 77
fi
ls -A "$folder" >"$work/before"

printf 'frame 1ms\nuntil 36000s\n' >"$work/long.scenario"
printf 'old\n' >"$work/trace.csv"
"$emulator" "$host" run "$(windowsPath "$work/long.scenario")" --plugin "$(windowsPath "$module")" \
    --trace "$(windowsPath "$work/trace.csv")" --timeline - --quiet --no-progress >/dev/null 2>&1 &
pid=$!

# Killed once it is writing its trace, a hidden file beside the old one.
tries=0
while ! temporaryThere && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
ls -A "$folder" >"$work/during"
kill -s KILL "$pid"
wait "$pid" || true
left=$(comm -13 "$work/before" "$work/during" | grep '^mc-plugin-host-' || true)

# The server closes a killed program's files a moment after it is gone.
tries=0
while temporaryThere && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
! temporaryThere || fail "the trace's temporary file stayed"
[ "$(cat "$work/trace.csv")" = old ] || fail "the old trace was replaced"
[ -n "$left" ] || fail "the killed run made no scratch folder that could be seen"

# The wineserver marks a killed process ended a moment after Linux has reaped
# it, and until then a run rightly takes its folder for a live run's. So the
# next run is one started once the process is ended there too: each try is
# such a run if it ran after that, and the folder must go within ten seconds.
leftOver() {
    for name in $left; do
        [ -e "$folder/$name" ] && { echo "$name"; return 0; }
    done
    return 1
}
tries=0
while :; do
    "$emulator" "$host" check "$(windowsPath "$work")" >/dev/null 2>&1 || true
    leftOver >/dev/null || break
    [ "$tries" -lt 20 ] || { fail "the next run left the dead run's $(leftOver)"; break; }
    sleep 0.5
    tries=$((tries + 1))
done

# ---- A sweep's runs, hung or left by a sweep killed outright
# The runs of this test alone: their command lines hold this folder's name.
mine=$(basename "$work")
runsOfMine() {
    pgrep -f "$mine.*--sweep-parent" || true
}

printf 'panel 202 = 1\nuntil 1s\nspeed 10km/h\n' >"$work/hang.scenario"
status=0
timeout 120 "$emulator" "$host" sweep "$(windowsPath "$work/hang.scenario")" --plugin "$(windowsPath "$crashing")" \
    --units 1 --speeds 60,70 -j 2 --run-limit 2 --csv "$(windowsPath "$work/hang.csv")" --svg - --no-progress \
    >"$work/hang.out" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
    fail "HungRun: exit status $status, expected 1: $(head -c 600 "$work/hang.out")"
elif ! grep -q '^1 unit  *!   !' "$work/hang.out"; then
    fail "HungRun: no failed cells in the matrix: $(head -c 600 "$work/hang.out")"
elif ! grep -q '^1 unit,60,failed,.*hung: ended after the limit of 2 s,.* --units 1 --speed 60' "$work/hang.csv"; then
    fail "HungRun: the CSV says $(cat "$work/hang.csv")"
else
    echo "ok    HungRun"
fi

# A run whose plug-in faults is a failed cell with the exception and the line
# that names where the plug-in crashed.
printf 'panel 203 = 1\nuntil 1s\nspeed 10km/h\n' >"$work/fault.scenario"
status=0
timeout 120 "$emulator" "$host" sweep "$(windowsPath "$work/fault.scenario")" --plugin "$(windowsPath "$crashing")" \
    --units 1 --speeds 60 --csv "$(windowsPath "$work/fault.csv")" --svg - --no-progress >"$work/fault.out" 2>&1 ||
    status=$?
if [ "$status" -ne 1 ] || ! grep -q '^1 unit,60,failed,.*,crashed: exception 0xC0000005,"the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.267 m (exception 0xc0000005)",.* --units 1 --speed 60' "$work/fault.csv"; then
    fail "FaultingRun: exit status $status, the CSV says $(cat "$work/fault.csv")"
else
    echo "ok    FaultingRun"
fi

# Killed outright once both runs have started.
"$emulator" "$host" sweep "$(windowsPath "$work/hang.scenario")" --plugin "$(windowsPath "$crashing")" --units 1 \
    --speeds 60,70 -j 2 --csv - --svg - --no-progress >/dev/null 2>&1 &
pid=$!
tries=0
while [ "$(runsOfMine | wc -l)" -lt 2 ] && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
runs=$(runsOfMine)
[ -n "$runs" ] || fail "KilledSweep: it started no run that could be seen"
kill -s KILL "$pid"
wait "$pid" || true
tries=0
while [ -n "$(runsOfMine)" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
left=$(runsOfMine)
if [ -n "$left" ]; then
    fail "KilledSweep: its runs $(echo "$left" | tr '\n' ' ')still run"
    for run in $left; do
        kill -s KILL "$run" 2>/dev/null || true
    done
elif [ -n "$runs" ]; then
    echo "ok    KilledSweep ends its runs"
fi

[ "$failures" -eq 0 ]
