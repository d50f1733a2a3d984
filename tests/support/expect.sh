# shellcheck shell=sh
# shellcheck disable=SC2154 # $work is the sourcing script's own folder
# Sourced by the tests that run plugin-host end to end.
# expect NAME STATUS PATTERN COMMAND...: COMMAND exits with STATUS and prints
# PATTERN on stdout or stderr (any output, for an empty PATTERN). The output
# goes to $work/out; each failure adds one to $failures.
expect() {
    name=$1
    status=$2
    pattern=$3
    shift 3
    got=0
    timeout 120 "$@" >"$work/out" 2>&1 || got=$?
    if [ "$got" -ne "$status" ]; then
        echo "FAIL  $name: exit status $got, expected $status"
        head -c 2000 "$work/out"
        failures=$((failures + 1))
    elif [ -n "$pattern" ] && ! grep -q -- "$pattern" "$work/out"; then
        echo "FAIL  $name: no '$pattern' in the output"
        head -c 2000 "$work/out"
        failures=$((failures + 1))
    else
        echo "ok    $name"
    fi
}

# without_events TRACE: the CSV trace without its events column (the calls
# before each frame, as a scenario or a journal names them), line ends as LF.
without_events() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "events") skip = i }
             { line = ""; for (i = 1; i <= NF; i++) if (i != skip) line = line (line == "" ? "" : ",") $i; print line }' "$1" |
        tr -d '\r'
}
