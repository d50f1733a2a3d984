#!/bin/sh
# Replays each journal given through MODULE with `plugin-host replay`, as a
# vehicle author would, and fails unless every one comes out identical, frame
# for frame, to its end.
# Usage: replay_each.sh HOST MODULE EMULATOR JOURNAL...   (EMULATOR: - for none)
set -eu
host=$1
module=$2
emulator=$3
shift 3
[ "$emulator" = - ] && emulator=
[ $# -gt 0 ] || { echo "no journal to replay" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT

# Sets `got` to the replay's exit status; what it printed is in the work folder.
replay() {
    got=0
    $emulator "$host" replay "$1" --plugin "$module" --trace - --timeline - -q --no-progress \
        >"$work/out" 2>"$work/err" || got=$?
}

status=0
for journal in "$@"; do
    replay "$journal"
    # plugin-host always says why it fails. Under load Wine now and then loses
    # a program in its own start-up, before any of its code ran, and then
    # nothing is said at all: that start is made once more.
    if [ -n "$emulator" ] && [ "$got" -ne 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]; then
        echo "$journal: plugin-host ended with status $got before it said anything, as when Wine fails to start a program; starting it once more" >&2
        replay "$journal"
    fi
    cat "$work/err" >&2
    line=$(cat "$work/out")
    if [ "$got" -ne 0 ]; then
        echo "$journal: plugin-host replay failed with status $got: $line" >&2
        status=1
        continue
    fi
    case $line in
    *"up to"*) echo "$journal: $line" >&2; status=1 ;;
    *" frames, identical"*) echo "$journal: $line" ;;
    *) echo "$journal: $line" >&2; status=1 ;;
    esac
done
exit $status
