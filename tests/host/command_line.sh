#!/bin/sh
# plugin-host's command line end to end, on Linux and under Wine: the exit
# statuses of docs/plugin-host.md, outputs that would overwrite an input, and
# paths with Japanese, accented Latin and blanks for run, check and every
# output option.
# Usage: command_line.sh SOURCE_DIR MODULE PLUGIN_HOST [EMULATOR...]
set -eu
[ $# -ge 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
source=$1
module=$2
shift 2
# The rest is the command that runs plugin-host (the emulator first, for Windows).
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
failures=0
LC_ALL=C.UTF-8
export LC_ALL

# shellcheck source=tests/support/expect.sh
. "$(dirname "$0")/../support/expect.sh"
# expect_in FOLDER NAME STATUS PATTERN ARGS...: expect, run from FOLDER (in
# this shell, so that a failure counts).
expect_in() {
    back=$PWD
    cd "$1"
    shift
    expect "$@"
    cd "$back"
}
example=$source/examples/dc-to-ac
golden=$source/tests/golden/dc-to-ac.csv

# ---- Exit statuses
expect Version 0 'plugin-host [0-9]' "$@" --version
expect Help 0 'Usage' "$@" --help
expect UnknownCommand 2 "unknown command 'rerun'" "$@" rerun x.scenario
expect NoCommand 2 'A subcommand is required' "$@"
expect MissingScenario 2 'scenario is required' "$@" run
expect UnknownOption 2 'not expected: .*--traces' "$@" run "$example/dc-to-ac.scenario" --traces x.csv
expect MissingScenarioFile 1 'the scenario file is missing' "$@" run "$work/none.scenario" --plugin "$module"
expect NoCheckFolder 2 'no such folder' "$@" check "$work/none"

# ---- The sweep's help names the speeds a sweep takes without --speeds
speeds=$("$@" sweep --help | tr -d '\r' | sed -n 's/^ *--speeds .*(default: \([^)]*\)).*/\1/p')
columns() {
    "$@" --units 1 --csv - --svg - --no-progress | tr -d '\r' | grep '^km/h' || true
}
swept=$(columns "$@" sweep "$example/dc-to-ac.scenario" --plugin "$module")
if [ -z "$speeds" ] || [ "$swept" != "$(columns "$@" sweep "$example/dc-to-ac.scenario" --plugin "$module" \
    --speeds "$speeds")" ]; then
    echo "FAIL  SweepHelpNamesTheDefaultSpeeds: '$speeds'"
    failures=$((failures + 1))
else
    echo "ok    SweepHelpNamesTheDefaultSpeeds"
fi

# ---- Outputs that would overwrite what the run reads
mkdir "$work/golden"
cp "$golden" "$work/golden/dc-to-ac.csv"
# A corrupted row in the expected trace: the default trace name must not replace it.
sed -i '20s/,1,/,7,/' "$work/golden/dc-to-ac.csv"
cp "$work/golden/dc-to-ac.csv" "$work/expected-copy.csv"
expect_in "$work/golden" DefaultTraceIsTheCompareFile 1 'is the --compare file' \
    "$@" run "$example/dc-to-ac.scenario" --plugin "$module" --compare dc-to-ac.csv --timeline - -q --no-progress
cmp -s "$work/golden/dc-to-ac.csv" "$work/expected-copy.csv" || {
    echo "FAIL  DefaultTraceIsTheCompareFile: the expected trace was replaced"
    failures=$((failures + 1))
}
expect TraceIsTheCompareFile 1 'is the --compare file' "$@" run "$example/dc-to-ac.scenario" --plugin "$module" \
    --trace "$work/golden/dc-to-ac.csv" --compare "$work/golden/./dc-to-ac.csv" --timeline - -q --no-progress
expect CorruptedRowFound 1 'trace differs' "$@" run "$example/dc-to-ac.scenario" --plugin "$module" \
    --trace "$work/fresh.csv" --compare "$work/golden/dc-to-ac.csv" --timeline - -q --no-progress

# ---- Paths beyond ASCII, with blanks, in folder and file names
dir="$work/電車 の路線/Café Zoë"
mkdir -p "$dir/プラグ イン é"
cp "$example/MainCircuit.ini" "$example/OLM_CT.ini" "$dir/"
cp "$example/dc-to-ac.scenario" "$dir/直流 から交流へ é.scenario"
cp "$golden" "$dir/期待 ü.csv"
cp "$module" "$dir/プラグ イン é/"
plugin="$dir/プラグ イン é/$(basename "$module")"
expect UnicodeRunEveryOutput 0 'Trace .*跡 é.csv' "$@" run "$dir/直流 から交流へ é.scenario" --plugin "$plugin" \
    --trace "$dir/跡 é.csv" --timeline "$dir/図 ñ.svg" --compare "$dir/期待 ü.csv" --no-progress
for output in "跡 é.csv" "図 ñ.svg"; do
    [ -s "$dir/$output" ] || { echo "FAIL  UnicodeRunEveryOutput: no $output"; failures=$((failures + 1)); }
done
expect_in "$dir" UnicodeDefaultOutputs 0 'Timeline .*直流 から交流へ é.svg' \
    "$@" run "$dir/直流 から交流へ é.scenario" --plugin "$plugin" --no-progress
[ -s "$dir/直流 から交流へ é.csv" ] || { echo "FAIL  UnicodeDefaultOutputs: no trace"; failures=$((failures + 1)); }
cp "$module" "$dir/"
expect UnicodeCheck 0 '電車 の路線/Café Zoë' "$@" check "$dir"
expect UnicodeMissingScenario 1 '電車 の路線/Café Zoë/無い.scenario' "$@" run "$dir/無い.scenario" --plugin "$plugin"

# A vehicle file in a quoted path with blanks, beside a scenario in such a folder.
mkdir "$dir/列車 two"
cp "$example/MainCircuit.ini" "$dir/列車 two/"
printf 'vehicle "列車 two/MainCircuit.ini" OLM_CT.ini\nspeed 60km/h\nuntil 10m\n' >"$dir/quoted é.scenario"
expect UnicodeQuotedVehiclePath 0 'Replayed' "$@" run "$dir/quoted é.scenario" --plugin "$plugin" \
    --trace - --timeline - --no-progress
expect UnicodeTraceOverQuotedVehicle 1 'is the vehicle file .*列車 two/MainCircuit.ini' "$@" run \
    "$dir/quoted é.scenario" --plugin "$plugin" --trace "$dir/列車 two/MainCircuit.ini" --timeline -

# ---- A sweep's outputs, held to the same rule as run's and opened before its
# first run: each case exits 1 and leaves every file of the folder as it was.
mkdir "$work/sweep"
cp "$example/dc-to-ac.scenario" "$example/MainCircuit.ini" "$example/OLM_CT.ini" "$work/sweep/"
cp "$module" "$work/sweep/"
plug=$work/sweep/$(basename "$module")
printf 'old\n' >"$work/sweep/old.csv"
sums() { (cd "$work/sweep" && cksum ./*); }
sums >"$work/sweep.sums"
while read -r name csv svg pattern; do
    expect "Sweep$name" 1 "$pattern" "$@" sweep "$work/sweep/dc-to-ac.scenario" --plugin "$plug" --units 1 \
        --speeds 60 -j 1 --no-progress --csv "$csv" --svg "$svg"
    if grep -q '^Sweep of' "$work/out" || ! sums | cmp -s - "$work/sweep.sums"; then
        echo "FAIL  $name: the sweep ran, or a file of the folder changed"
        failures=$((failures + 1))
        sums >"$work/sweep.sums"
    fi
done <<EOF
CsvIsTheScenario $work/sweep/dc-to-ac.scenario - --csv .* is the scenario
SvgIsThePlugIn - $plug --svg .* is the plug-in
CsvIsAVehicleFile $work/sweep/./MainCircuit.ini - is the vehicle file .*MainCircuit.ini
SvgIsTheCsv $work/sweep/out.csv $work/sweep/../sweep/out.csv is also --csv
CsvInAMissingFolder $work/sweep/nosuch/x.csv - cannot write .*nosuch/x.csv
EOF
expect SweepSvgIsAVehicleFolderFile 1 'is the vehicle file .*OLM_CT.ini' "$@" sweep "$work/sweep/dc-to-ac.scenario" \
    --plugin "$plug" --vehicle "$work/sweep" --speeds 60 --no-progress --csv - --svg "$work/sweep/OLM_CT.ini"
# All outputs or none: one that cannot be written leaves the other as it was.
if [ -w /dev/full ] && [ "$#" -eq 1 ]; then
    expect SweepHeatMapToAFullDevice 1 'cannot write /dev/full' "$@" sweep "$work/sweep/dc-to-ac.scenario" \
        --plugin "$plug" --units 1 --speeds 60 --no-progress --csv "$work/sweep/old.csv" --svg /dev/full
    expect RunTimelineToAFullDevice 1 'cannot write /dev/full' "$@" run "$work/sweep/dc-to-ac.scenario" \
        --plugin "$plug" --no-progress -q --trace "$work/sweep/old.csv" --timeline /dev/full
    if [ "$(cat "$work/sweep/old.csv")" != old ]; then
        echo "FAIL  ToAFullDevice: the CSV or the trace was replaced"
        failures=$((failures + 1))
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
