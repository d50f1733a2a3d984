#!/bin/sh
# plugin-host end to end against what a careless or hostile user may hand it:
# named pipes and devices where files belong, outputs that are folders or links,
# a run that runs out of memory, a plug-in that crashes. Each case must end
# within seconds, with the exit status and the message it names, and leave no
# scratch folder behind.
# Usage: hostile_runs.sh PLUGIN_HOST MODULE CRASHING_MODULE SANITIZED(0 or 1)
set -eu
[ $# = 4 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
host=$1
module=$2
crashing=$3
sanitized=$4

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
mkdir "$work/tmp"
TMPDIR=$work/tmp
export TMPDIR
failures=0

report() {
    if [ "$1" = ok ]; then
        echo "ok    $2"
    else
        echo "FAIL  $2: $3"
        head -c 2000 "$work/err"
        echo
        failures=$((failures + 1))
    fi
}

# expect NAME STATUS PATTERN COMMAND...: the command's exit status and a line of
# its stderr (any, for an empty PATTERN); a COMMAND of "run ARGS" is
# plugin-host run ARGS with the module.
expect() {
    name=$1
    status=$2
    pattern=$3
    shift 3
    if [ "$1" = run ]; then
        shift
        set -- "$host" run "$@" --plugin "$module" --quiet --no-progress
    fi
    got=0
    timeout 30 "$@" >"$work/out" 2>"$work/err" || got=$?
    if [ "$got" -ne "$status" ]; then
        report fail "$name" "exit status $got, expected $status"
    elif [ -n "$pattern" ] && ! grep -q -- "$pattern" "$work/err"; then
        report fail "$name" "no '$pattern' on stderr"
    elif [ -n "$(ls -A "$work/tmp")" ]; then
        report fail "$name" "left in the temporary folder: $(ls -A "$work/tmp")"
        rm -rf "${work:?}/tmp"/*
    else
        report ok "$name"
    fi
}

printf 'until 1s\n' >"$work/plain.scenario"

# ---- Special files where a file is read
mkfifo "$work/pipe.scenario"
expect ScenarioIsAPipe 1 'pipe.scenario: the scenario file is not a regular file' \
    run "$work/pipe.scenario" --trace - --timeline -

mkdir "$work/vehicle"
mkfifo "$work/vehicle/MainCircuit.ini"
printf 'vehicle MainCircuit.ini\nuntil 1s\n' >"$work/vehicle/t.scenario"
expect VehicleFileIsAPipe 1 'MainCircuit.ini is not a regular file' \
    run "$work/vehicle/t.scenario" --trace - --timeline -

printf 'vehicle ../../../../../../../../../../dev/zero\nuntil 1s\n' >"$work/zero.scenario"
expect VehicleFileIsDevZero 1 'dev/zero is not a regular file' run "$work/zero.scenario" --trace - --timeline -

mkfifo "$work/pipe.csv"
expect CompareFileIsAPipe 1 'pipe.csv is not a regular file' \
    run "$work/plain.scenario" --trace - --timeline - --compare "$work/pipe.csv"

# ---- Outputs that are not plain files
mkdir "$work/folder.csv"
expect TraceIntoAFolder 1 'folder.csv: it is a folder' run "$work/plain.scenario" --trace "$work/folder.csv" --timeline -
[ -d "$work/folder.csv" ] || report fail TraceIntoAFolder "the folder is gone"

ln -s /dev/stdout "$work/stdout.csv"
timeout 30 "$host" run "$work/plain.scenario" --plugin "$module" --quiet --no-progress --trace "$work/stdout.csv" \
    --timeline - 2>"$work/err" | cat >"$work/piped"
if [ "$(head -c 10 "$work/piped")" = "frame,run," ] && [ -L "$work/stdout.csv" ]; then
    report ok TraceThroughALinkToStdout
else
    report fail TraceThroughALinkToStdout "nothing reached the pipe, or the link was replaced"
fi

# ---- Echoed input
{
    printf 'at 5s '
    head -c 10000000 /dev/zero | tr '\0' x
    printf '\nuntil 1s\n'
} >"$work/token.scenario"
expect HugeTokenIsCut 1 "found 'xxxxxxxxxx.*…'$" run "$work/token.scenario"
[ "$(wc -c <"$work/err")" -lt 400 ] || report fail HugeTokenIsCut "$(wc -c <"$work/err") bytes on stderr"

# ---- Memory runs out: one line and exit status 1, not std::terminate
if [ "$sanitized" = 0 ]; then
    # A scenario of 16 MiB holds some 840,000 events, which outgrow the limit...
    awk 'BEGIN { print "frame 1ms"; for (i = 1; i <= 840000; i++) print "at " i "ms power 1"; print "until 900s" }' \
        >"$work/events.scenario"
    expect OutOfMemoryIsOneLine 1 '^plugin-host: out of memory$' \
        sh -c 'ulimit -v 150000 && exec "$@"' sh "$host" run "$work/events.scenario" --plugin "$module" --quiet \
        --no-progress --trace - --timeline -
    # ...while the frames are never kept: a run writing its trace and timeline
    # over 2,000,000 frames (some 500 MB, were they kept) stays within the same limit.
    printf 'frame 1ms\nuntil 2000s\n' >"$work/long.scenario"
    expect OutputsInConstantMemory 0 '' \
        sh -c 'ulimit -v 150000 && exec "$@"' sh "$host" run "$work/long.scenario" --plugin "$module" --quiet \
        --no-progress --trace /dev/null --timeline "$work/long.svg"
fi

# ---- A plug-in that crashes takes its private copy and folder with it, and
# the tool ends by the same signal. A fault of its own (not a signal sent to
# it) is named in one line: the export, the frame, the time and the place.
signals="6 2 15"
[ "$sanitized" = 0 ] && signals="$signals 11 7"
for signal in $signals; do
    printf 'panel 200 = %s\nuntil 1s\n' "$signal" >"$work/crash.scenario"
    line=''
    case $signal in
    6 | 7 | 11) line="^the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.000 m (signal $signal)\$" ;;
    esac
    expect "CrashBySignal$signal" $((128 + signal)) "$line" "$host" run "$work/crash.scenario" --plugin "$crashing" \
        --quiet --no-progress --trace - --timeline -
done

# A fault of the plug-in's own making, as a corrupted one makes: a write through a null pointer.
if [ "$sanitized" = 0 ]; then
    printf 'panel 203 = 1\nuntil 1s\n' >"$work/fault.scenario"
    expect FaultInThePlugIn 139 '^the plug-in crashed in Elapse at frame 0, time 0.016 s, location 0.000 m (signal 11)$' \
        "$host" run "$work/fault.scenario" --plugin "$crashing" --quiet --no-progress --trace - --timeline -
fi

# A plug-in that ends the process itself: nothing runs after _exit, so the
# tool ends with the plug-in's own status, as the exit-status table says (its
# scratch folder is the next run's to remove).
printf 'panel 201 = 3\nuntil 1s\n' >"$work/exit.scenario"
got=0
timeout 30 "$host" run "$work/exit.scenario" --plugin "$crashing" --quiet --no-progress --trace - --timeline - \
    >"$work/out" 2>"$work/err" || got=$?
if [ "$got" -eq 3 ] && [ ! -s "$work/err" ]; then
    report ok PlugInCallsExit
else
    report fail PlugInCallsExit "exit status $got, expected 3 and nothing on stderr"
fi
rm -rf "${work:?}"/tmp/*

[ "$failures" -eq 0 ]
