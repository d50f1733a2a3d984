#!/bin/sh
# `plugin-host replay` and `plugin-host journal` on a drive recorded through
# the recorder: identical, a changed value caught at its frame, a journal cut
# short, a newer format refused, each with its exit status and message; the
# journal's info and dump; a cut of it as a scenario that runs as the drive ran.
# Usage: replay_command.sh PLUGIN_HOST RECORDER MODULE JOURNAL_EDIT EXAMPLES_DIR [EMULATOR]
# shellcheck disable=SC2086 # $emulator is nothing or the one word that runs a Windows program
set -eu
host=$1
recorder=$2
module=$3
edit=$4
examples=$5
emulator=${6:-}
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
failures=0

# shellcheck source=tests/support/expect.sh
. "$(dirname "$0")/../support/expect.sh"

# A drive recorded as a player records one; plugin-host loads the recorder twice (it sizes its outputs first).
scenario=$examples/dc-to-ac/dc-to-ac.scenario
folder=$work/journals
mkdir -p "$folder"
[ -n "$emulator" ] && folder="Z:$(printf '%s' "$work/journals" | tr / "\\\\")"
MAINCIRCUIT_JOURNAL_FOLDER=$folder $emulator "$host" run "$scenario" --plugin "$recorder" --trace "$work/drive.csv" \
    --timeline - -q --no-progress
set -- "$work"/journals/*.journal
cp "$1" "$work/drive.journal"
journal=$work/drive.journal
frames=$(($(wc -l <"$work/drive.csv") - 1))

# Without a folder for it the journal goes with plugin-host's private copy: the run says so.
expect RecorderWithoutJournalFolderWarned 0 "MAINCIRCUIT_JOURNAL_FOLDER is not set: its journal went" \
    $emulator "$host" run "$scenario" --plugin "$recorder" --trace - --timeline - -q --no-progress

# A folder for journals that is not there: the journal goes to the user's folder, and info shows the
# recorder's note on it whole (on Linux, where the user's folder is the test's to name).
if [ -z "$emulator" ]; then
    XDG_STATE_HOME=$work/state MAINCIRCUIT_JOURNAL_FOLDER=$work/no-such-folder "$host" run "$scenario" \
        --plugin "$recorder" --trace - --timeline - -q --no-progress
    set -- "$work"/state/MainCircuit/journals/*.journal
    expect NoteShownWhole 0 "no-such-folder/ takes no journal (No such file or directory), so the journal is in" \
        "$host" journal info "$1"
fi

expect Identical 0 "replayed $frames frames, identical" $emulator "$host" replay "$journal" --plugin "$module" \
    --trace "$work/replay.csv" --timeline "$work/replay.svg" --window 55s..75s -q --no-progress
if grep -q "up to" "$work/out"; then
    echo "FAIL  IdenticalToTheEnd: the whole journal replays, not only a part"
    failures=$((failures + 1))
fi
expect SummaryNamesTheOutcome 0 "Journal   replayed $frames frames, identical" $emulator "$host" replay "$journal" \
    --plugin "$module" --trace - --timeline - --no-progress
# The replay's trace is the drive's, but for the events column: a journal holds calls, not a scenario's statements.
if [ "$(without_events "$work/drive.csv")" != "$(without_events "$work/replay.csv")" ]; then
    echo "FAIL  ReplayTraceIsTheDrives: the replay's trace differs from the recorded drive's"
    failures=$((failures + 1))
else
    echo "ok    ReplayTraceIsTheDrives"
fi
if grep -q "<svg" "$work/replay.svg"; then
    echo "ok    TimelineWritten"
else
    echo "FAIL  TimelineWritten"
    failures=$((failures + 1))
fi

# A window is the page's too: held to the drive's frames without a timeline file.
expect WindowWithoutTimeline 0 "replayed $frames frames, identical" $emulator "$host" replay "$journal" \
    --plugin "$module" --trace - --timeline - --html "$work/window.html" --window 55s..75s -q --no-progress
expect WindowBeyondTheDriveRefused 1 "the window 500s..600s holds no frame of the run" $emulator "$host" replay \
    "$journal" --plugin "$module" --trace - --timeline - --html "$work/beyond.html" --window 500s..600s -q --no-progress

frame=$($emulator "$edit" changed "$journal" "$work/changed.journal" | tr -d '\r')
expect ChangedValueCaughtAtItsFrame 1 "plugin-host: frame $frame (.*) differs from the recording: panel\[" \
    $emulator "$host" replay "$work/changed.journal" --plugin "$module" --trace - --timeline - -q --no-progress

size=$(wc -c <"$journal")
head -c $((size / 2)) "$journal" >"$work/cut.journal"
expect CutShortReplaysToItsLastFrame 0 "identical up to the last complete one: .*complete frames" \
    $emulator "$host" replay "$work/cut.journal" --plugin "$module" --trace - --timeline - -q --no-progress

$emulator "$edit" newer "$work/newer.journal"
expect NewerFormatRefused 1 "newer" $emulator "$host" replay "$work/newer.journal" --plugin "$module" --trace - --timeline - -q
expect NoJournalRefused 1 "not a journal" $emulator "$host" replay "$scenario" --plugin "$module" --trace - --timeline - -q
expect MissingJournal 1 "is missing" $emulator "$host" replay "$work/none.journal" --plugin "$module" -q

expect Info 0 "Frames     $frames, times 0.016 s to 120.016 s (120.000 s simulated)" $emulator "$host" journal info "$journal"
expect InfoBeacons 0 "Beacons    4" $emulator "$host" journal info "$journal"
expect InfoEnding 0 "Ending     ended in order" $emulator "$host" journal info "$work/drive.journal"
expect InfoCut 0 "Ending     cut short" $emulator "$host" journal info "$work/cut.journal"
expect DumpWindow 0 "frame 3637  Elapse time 58208 ms" $emulator "$host" journal dump "$journal" --window 58.2s..58.21s
expect DumpBeaconBeforeItsFrame 0 "SetBeaconData 704 0" $emulator "$host" journal dump "$journal" --window 58.2s..58.21s
expect DumpNewerRefused 1 "newer" $emulator "$host" journal dump "$work/newer.journal"

# The drive's first 70 s cut as a scenario and run: the trace is the replay's for every frame it covers.
expect ToScenario 0 "" $emulator "$host" journal to-scenario "$journal" --window 0s..70s --output "$work/cut.scenario"
expect CutRuns 0 "" $emulator "$host" run "$work/cut.scenario" --plugin "$module" --trace "$work/cut.csv" --timeline - -q --no-progress
lines=$(wc -l <"$work/cut.csv")
if [ "$(without_events "$work/cut.csv")" != "$(without_events "$work/replay.csv" | head -n "$lines")" ]; then
    echo "FAIL  CutRunsAsTheDriveRan: the cut's trace differs from the drive's"
    without_events "$work/cut.csv" >"$work/cut.plain"
    without_events "$work/replay.csv" | head -n "$lines" >"$work/replay.plain"
    diff "$work/cut.plain" "$work/replay.plain" | head -5
    failures=$((failures + 1))
else
    echo "ok    CutRunsAsTheDriveRan ($((lines - 1)) frames)"
fi
# A cut from the middle starts the module afresh, and says so; it runs all the same.
expect MiddleCutSaysSo 0 "starts afresh" $emulator "$host" journal to-scenario "$journal" --window 60s..70s
$emulator "$host" journal to-scenario "$journal" --window 60s..70s --output "$work/middle.scenario"
expect MiddleCutRuns 0 "" $emulator "$host" run "$work/middle.scenario" --plugin "$module" --trace - --timeline - -q --no-progress
cp "$journal" "$work/kept.journal"
expect CutNeverOverwritesTheJournal 1 "is the journal .*: nothing written" \
    $emulator "$host" journal to-scenario "$work/kept.journal" --output "$work/kept.journal"
if ! cmp -s "$journal" "$work/kept.journal"; then
    echo "FAIL  CutNeverOverwritesTheJournal: the journal changed"
    failures=$((failures + 1))
fi
$emulator "$edit" damaged "$journal" "$work/damaged.journal" >/dev/null
expect DamageFailsTheReplay 1 "is damaged\|unknown kind" $emulator "$host" replay "$work/damaged.journal" \
    --plugin "$module" --trace - --timeline - -q --no-progress
expect DamageFailsTheCut 1 "unknown kind" $emulator "$host" journal to-scenario "$work/damaged.journal" \
    --output "$work/damaged.scenario"
expect EmptyWindowRefused 1 "holds no frame" $emulator "$host" journal to-scenario "$journal" --window 500s..600s
expect EmptyDumpWindowRefused 1 "holds no frame" $emulator "$host" journal dump "$journal" --window 500s..600s

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
