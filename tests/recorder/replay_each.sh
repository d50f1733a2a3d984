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
status=0
for journal in "$@"; do
    if line=$($emulator "$host" replay "$journal" --plugin "$module" --trace - --timeline - -q --no-progress); then
        case $line in
        *"up to"*) echo "$journal: $line" >&2; status=1 ;;
        *" frames, identical"*) echo "$journal: $line" ;;
        *) echo "$journal: $line" >&2; status=1 ;;
        esac
    else
        echo "$journal: plugin-host replay failed" >&2
        status=1
    fi
done
exit $status
