# Sourced by the tests that run a command line end to end.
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
