#!/bin/sh
# The generated drive with every kind of call recorded for HOURS through the
# recorder, and its journal replayed frame for frame with plugin-host replay.
# The journal is recorded in a folder of the script's own, then kept in
# JOURNAL_DIR for the replay of each build's journals through the other build.
# Usage: replay_drive.sh JOURNAL_DIR RECORD_DRIVE RECORDER PLUGIN_HOST MODULE HOURS [EMULATOR]
set -eu
kept=$1
record=$2
recorder=$3
host=$4
module=$5
hours=$6
emulator=${7:-}
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
folder=$work
[ -n "$emulator" ] && folder="Z:$(printf '%s' "$work" | tr / "\\\\")"
$emulator "$record" "$recorder" "$folder" "$hours"
sh "$(dirname "$0")/replay_each.sh" "$host" "$module" "${emulator:--}" "$work"/*.journal
mkdir -p "$kept"
rm -f "${kept:?}"/*.journal
cp "$work"/*.journal "$kept"/
