#!/bin/sh
# Every bundled example run by plugin-host with and without the recorder in
# front of the module: the two traces must be the same bytes, and each
# journal must replay frame for frame through the module with plugin-host replay;
# the whole journal cut as a scenario runs with the same trace but for the
# events column.
# The journals stay in JOURNAL_DIR, for the replay of each build's journals
# through the other build; the traces go in a folder of the script's own.
# Usage: record_examples.sh JOURNAL_DIR PLUGIN_HOST RECORDER MODULE EXAMPLES_DIR [EMULATOR]
set -eu
kept=$1
host=$2
recorder=$3
module=$4
examples=$5
emulator=${6:-}
# shellcheck source=tests/support/expect.sh
. "$(dirname "$0")/../support/expect.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
mkdir -p "$kept"
kept=$(cd "$kept" && pwd)
rm -rf "${kept:?}/"*
status=0
for scenario in "$examples"/*/*.scenario; do
    name=$(basename "$scenario" .scenario)
    journals="$kept/$name"
    mkdir -p "$journals"
    $emulator "$host" run "$scenario" --plugin "$module" --trace "$work/$name.alone.csv" --timeline - --quiet --no-progress
    folder=$journals
    if [ -n "$emulator" ]; then
        # The program under Wine sees the Unix root as drive Z:.
        folder="Z:$(printf '%s' "$journals" | tr / "\\\\")"
    fi
    MAINCIRCUIT_JOURNAL_FOLDER=$folder $emulator "$host" run "$scenario" --plugin "$recorder" \
        --trace "$work/$name.recorded.csv" --timeline - --quiet --no-progress
    if ! cmp "$work/$name.alone.csv" "$work/$name.recorded.csv"; then
        echo "$name: the trace through the recorder differs from the module's own" >&2
        status=1
    fi
    # One journal for every time plugin-host loads the plug-in; each is a whole session.
    set -- "$journals"/*.journal
    if [ ! -f "$1" ]; then
        echo "$name: no journal in $journals" >&2
        status=1
        continue
    fi
    sh "$(dirname "$0")/replay_each.sh" "$host" "$module" "${emulator:--}" "$@" || status=1
    $emulator "$host" journal to-scenario "$1" --output "$work/$name.cut.scenario"
    $emulator "$host" run "$work/$name.cut.scenario" --plugin "$module" --trace "$work/$name.cut.csv" \
        --timeline - --quiet --no-progress
    if [ "$(without_events "$work/$name.alone.csv")" != "$(without_events "$work/$name.cut.csv")" ]; then
        echo "$name: the journal cut as a scenario runs otherwise than the drive" >&2
        status=1
    fi
done
exit $status
