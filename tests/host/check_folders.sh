#!/bin/sh
# plugin-host check end to end, on Linux and under Wine: the shipped INI files
# beside the module flag nothing; folders with every kind of mistake give a
# JSON document that the documented schema holds; a folder given alone, as
# Explorer gives one dropped on the program, is checked, and under Wine the
# program waits for a key only when the console is its own.
# Usage: check_folders.sh SOURCE_DIR MODULE PLUGIN_HOST [EMULATOR...]
set -eu
source=$1
module=$2
shift 2
# The rest is the command that runs plugin-host (the emulator first, for Windows).
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
failures=0
LC_ALL=C.UTF-8
export LC_ALL

fail() {
    echo "FAIL  $1"
    head -c 3000 "$work/out"
    failures=$((failures + 1))
}

# run NAME STATUS ARGS...: plugin-host ARGS exits with STATUS; its stdout in $work/out.
run() {
    name=$1
    status=$2
    shift 2
    got=0
    timeout 120 "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
    if [ "$got" -ne "$status" ]; then
        cat "$work/err" >>"$work/out"
        fail "$name: exit status $got, expected $status"
        return 1
    fi
    echo "ok    $name"
}

# vehicle NAME [FILE TEXT]...: a vehicle folder with the module in it and these files.
vehicle() {
    folder="$work/$1"
    shift
    mkdir -p "$folder"
    cp "$module" "$folder/"
    while [ $# -ge 2 ]; do
        mkdir -p "$(dirname "$folder/$1")"
        printf '%b' "$2" >"$folder/$1"
        shift 2
    done
}

# ---- The shipped files beside the module
vehicle shipped
cp "$source/package/OLM_CT.ini" "$source/package/MainCircuit.ini" "$work/shipped/"
if run ShippedDefaultsFlagNothing 0 "$@" check "$work/shipped"; then
    grep -q 'Nothing to flag.' "$work/out" || fail "ShippedDefaultsFlagNothing: no 'Nothing to flag.'"
fi

# ---- The JSON document held to its schema, over a folder of each kind of mistake
vehicle values 'OLM_CT.ini' '[Index]\nPPwr=300\nTimsADCg=80\n[Meter]\nDelay=on\nACDC=true\n' \
    'MainCircuit.ini' '[unit]\nUnitCount=3\nPanDist1=1e400\nPanDist2=60000\nPanDist4=99\n'
vehicle names 'OLM_CT.ini' '[Indx]\nPPwr=7\n[Meter]\nACDC\0302\0240=0\n' \
    'MainCircuit.ini' 'UnitCount=2\n[unit]\nPanDst1=40\nPanDist1 10\nUnitCount=\0342\0200\02134\n'
vehicle away 'ini/MainCircuit.ini' '[unit]\nUnitCount=4\n' 'olm_ct.ini' '[Index]\n'
mkdir "$work/no module"
run JsonOfEveryKind 1 "$@" check --format json "$work/shipped" "$work/values" "$work/names" "$work/away" \
    "$work/no module" || true
cp "$work/out" "$work/report.json"
run JsonOfAMissingFolder 2 "$@" check --format json "$work/none" || true
cp "$work/out" "$work/missing.json"
for document in report missing; do
    if python3 -c '
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2], encoding="utf-8")))
' "$source/docs/check-report.schema.json" "$work/$document.json" >"$work/out" 2>&1; then
        echo "ok    JsonHoldsToTheSchema $document"
    else
        cat "$work/$document.json" >>"$work/out"
        fail "JsonHoldsToTheSchema $document"
    fi
done

# ---- A folder alone, as Explorer gives one dropped on the program
if run FolderAloneIsChecked 0 "$@" "$work/shipped"; then
    grep -q 'Nothing to flag.' "$work/out" || fail "FolderAloneIsChecked: no report"
    ! grep -q 'Press a key' "$work/out" || fail "FolderAloneIsChecked: waits with its output in a file"
fi
run FolderAloneWithAMistake 1 "$@" "$work/away" || true

# Under Wine, a console in a terminal of its own is the program's alone, as
# Explorer's is; one that cmd shares is not.
case "$*" in
*.exe*)
    plain() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/out"; }
    started=$(date +%s)
    { sleep 3; printf x; } | timeout 120 script -qc "$* '$work/shipped'" /dev/null >"$work/out" 2>&1 || true
    waited=$(($(date +%s) - started))
    if ! plain | grep -q 'Press'; then
        fail "WaitsForAKeyInItsOwnConsole: no prompt"
    elif [ "$waited" -lt 3 ]; then
        fail "WaitsForAKeyInItsOwnConsole: closed after $waited s, before the key"
    else
        echo "ok    WaitsForAKeyInItsOwnConsole"
    fi
    program=$(printf '%s\n' "$*" | sed 's/.* //')
    emulator=$(printf '%s\n' "$*" | sed 's/ [^ ]*$//')
    timeout 120 script -qc "$emulator cmd /c '$program' '$work/shipped'" /dev/null </dev/null >"$work/out" 2>&1 || true
    if ! plain | grep -q 'flag'; then
        fail "NoWaitInASharedConsole: no report"
    elif plain | grep -q 'Press'; then
        fail "NoWaitInASharedConsole: waits in cmd's console"
    else
        echo "ok    NoWaitInASharedConsole"
    fi
    # cmd keeps the closing quote of "...\", escaped by the backslash before it.
    windows() { "$emulator" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
    printf '@%s check "%s\\"\r\n' "$(windows "$program")" "$(windows "$work/shipped")" >"$work/quote.bat"
    timeout 120 "$emulator" cmd /c "$(windows "$work/quote.bat")" </dev/null >"$work/out" 2>&1 || true
    if grep -q 'the path holds a quote' "$work/out" && grep -q 'drop that backslash: ".*shipped"' "$work/out"; then
        echo "ok    TrailingBackslashFromCmd"
    else
        fail "TrailingBackslashFromCmd: the quote cmd kept is not named"
    fi
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
