#!/bin/sh
# The generated drive with every kind of call recorded for HOURS through the
# recorder, and its journal replayed frame for frame with plugin-host replay.
# Usage: replay_drive.sh WORK_DIR RECORD_DRIVE RECORDER PLUGIN_HOST MODULE HOURS [EMULATOR]
set -eu
work=$1
record=$2
recorder=$3
host=$4
module=$5
hours=$6
emulator=${7:-}
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "${work:?}/"*
folder=$work
[ -n "$emulator" ] && folder="Z:$(printf '%s' "$work" | tr / "\\\\")"
$emulator "$record" "$recorder" "$folder" "$hours"
sh "$(dirname "$0")/replay_each.sh" "$host" "$module" "${emulator:--}" "$work"/*.journal
