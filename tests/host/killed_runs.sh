#!/bin/sh
# plugin-host ended in the middle of a long run: by every signal whose default
# action ends a process, by the file-size and CPU limits, by SIGKILL, and by a
# plug-in that calls _exit. Beside the outputs nothing is ever left and the old
# outputs stay as they were; in the temporary folder, what no handler could
# remove (the scratch folder after SIGKILL or _exit) is gone after the next run.
# Usage: killed_runs.sh PLUGIN_HOST MODULE CRASHING_MODULE
set -eu
host=$1
module=$2
crashing=$3

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
mkdir "$work/tmp" "$work/out" "$work/vehicle"
TMPDIR=$work/tmp
export TMPDIR
failures=0

fail() {
    echo "FAIL  $1: $2"
    failures=$((failures + 1))
}

# A journey of ten hours at a frame a millisecond: far longer than any kill waits.
printf 'frame 1ms\nuntil 36000s\n' >"$work/long.scenario"

resetOutputs() {
    rm -rf "${work:?}/out" "${work:?}/tmp"
    mkdir "$work/out" "$work/tmp"
    printf 'old\n' >"$work/out/trace.csv"
    chmod 600 "$work/out/trace.csv"
}

# Waits up to 20 s for the run to have made its scratch folder, then half a
# second more so that the outputs are being written.
awaitScratchFolder() {
    tries=0
    while [ -z "$(ls -A "$work/tmp")" ] && [ "$tries" -lt 200 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    sleep 0.5
}

# checkLeft NAME STATUS EXPECTED KEPT: the run's exit status (EXPECTED, a
# number or the name of the signal that ended it), the outputs
# untouched with nothing beside them, and the temporary folder empty unless
# KEPT (1): then it holds scratch folders only, without the plug-in's copy,
# and a next run of plugin-host empties it.
checkLeft() {
    name=$1
    got=$2
    if [ "$got" -gt 128 ] && [ "$3" -eq "$3" ] 2>/dev/null; then
        :
    elif [ "$got" -gt 128 ]; then
        got=$(kill -l "$got")
    fi
    if [ "$got" != "$3" ]; then
        fail "$name" "ended with $got, expected $3"
    fi
    left=$(ls -A "$work/out")
    if [ "$left" != trace.csv ] || [ "$(cat "$work/out/trace.csv")" != old ]; then
        fail "$name" "beside the outputs: $(echo "$left" | tr '\n' ' ')"
    fi
    if [ "$4" = 1 ]; then
        if [ -z "$(ls -A "$work/tmp")" ]; then
            fail "$name" "no scratch folder to remove at the next run"
        fi
        if [ -n "$(find "$work/tmp" -name MainCircuit.so)" ]; then
            fail "$name" "the plug-in's copy stayed: $(find "$work/tmp" -name MainCircuit.so)"
        fi
        "$host" check "$work/vehicle" >/dev/null 2>&1 || true
    fi
    if [ -n "$(ls -A "$work/tmp")" ]; then
        fail "$name" "left in the temporary folder: $(find "$work/tmp" -mindepth 1 -maxdepth 1 | tr '\n' ' ')"
    fi
    echo "done  $name"
}

# ---- A signal sent by another process, during the run (a background job
# ignores SIGINT and SIGQUIT from its start, and so does the run)
for signal in KILL TERM HUP USR1 USR2 ALRM XCPU XFSZ VTALRM PIPE; do
    resetOutputs
    "$host" run "$work/long.scenario" --plugin "$module" --trace "$work/out/trace.csv" \
        --timeline "$work/out/timeline.svg" --quiet --no-progress 2>/dev/null &
    pid=$!
    awaitScratchFolder
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    kept=0
    [ "$signal" = KILL ] && kept=1
    checkLeft "Killed by SIG$signal" "$status" "$signal" "$kept"
done

# ---- The system's own limits: the trace outgrows the file size limit, the run its CPU time
resetOutputs
status=0
sh -c 'ulimit -f 2048 && exec "$@"' sh "$host" run "$work/long.scenario" --plugin "$module" \
    --trace "$work/out/trace.csv" --timeline - --quiet --no-progress 2>/dev/null || status=$?
checkLeft "File size limit" "$status" XFSZ 0

resetOutputs
status=0
timeout 60 sh -c 'ulimit -S -t 1 && exec "$@"' sh "$host" run "$work/long.scenario" --plugin "$module" \
    --trace "$work/out/trace.csv" --timeline "$work/out/timeline.svg" --quiet --no-progress 2>/dev/null || status=$?
checkLeft "CPU time limit" "$status" XCPU 0

# ---- A plug-in that ends the process itself
resetOutputs
printf 'panel 201 = 3\nuntil 1s\n' >"$work/exit.scenario"
status=0
"$host" run "$work/exit.scenario" --plugin "$crashing" --trace "$work/out/trace.csv" \
    --timeline "$work/out/timeline.svg" --quiet --no-progress 2>/dev/null || status=$?
checkLeft "Plug-in calls _exit" "$status" 3 1

# ---- A sweep killed with its runs, as a terminal kills its process group
resetOutputs
printf 'frame 1ms\nspeed 60km/h\nuntil 36000s\n' >"$work/sweep.scenario"
setsid "$host" sweep "$work/sweep.scenario" --plugin "$module" --speeds 20,40 -j 2 --csv "$work/out/sweep.csv" \
    --svg "$work/out/sweep.svg" --no-progress >/dev/null 2>&1 &
pid=$!
awaitScratchFolder
sleep 1
kill -s KILL -- "-$pid"
status=0
wait "$pid" || status=$?
checkLeft "Sweep killed with its runs" "$status" KILL 1

[ "$failures" -eq 0 ]
