#!/bin/sh
# The Windows build killed outright in the middle of a run, as TerminateProcess
# ends it: the output's temporary file goes with the process, the old output
# stays, and the scratch folder it could not remove is gone after the next run.
# Usage: killed_runs_wine.sh EMULATOR PLUGIN_HOST MODULE
set -eu
emulator=$1
host=$2
module=$3

windowsPath() {
    printf 'Z:%s' "$1" | sed 's|/|\\|g'
}

failures=0
fail() {
    echo "FAIL  $1"
    failures=$((failures + 1))
}

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT

# Whether the trace's hidden temporary file is beside the old one.
temporaryThere() {
    for file in "$work"/.trace.csv.tmp-*; do
        [ -e "$file" ] && return 0
    done
    return 1
}

# The folder the Windows programs take for their temporary one, in the
# emulator's prefix; other tests share it, so only this run's folder is looked at.
temporary=$("$emulator" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
folder=$("$emulator" winepath -u "$temporary" 2>/dev/null | tr -d '\r')
if [ ! -d "$folder" ]; then
    echo "skipped: no temporary folder of the emulator's found ($temporary)"
    exit 77
fi
ls -A "$folder" >"$work/before"

printf 'frame 1ms\nuntil 36000s\n' >"$work/long.scenario"
printf 'old\n' >"$work/trace.csv"
"$emulator" "$host" run "$(windowsPath "$work/long.scenario")" --plugin "$(windowsPath "$module")" \
    --trace "$(windowsPath "$work/trace.csv")" --timeline - --quiet --no-progress >/dev/null 2>&1 &
pid=$!

# Killed once it is writing its trace, a hidden file beside the old one.
tries=0
while ! temporaryThere && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
ls -A "$folder" >"$work/during"
kill -s KILL "$pid"
wait "$pid" || true
left=$(comm -13 "$work/before" "$work/during" | grep '^mc-plugin-host-' || true)

# The server closes a killed program's files a moment after it is gone.
tries=0
while temporaryThere && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
! temporaryThere || fail "the trace's temporary file stayed"
[ "$(cat "$work/trace.csv")" = old ] || fail "the old trace was replaced"
[ -n "$left" ] || fail "the killed run made no scratch folder that could be seen"

"$emulator" "$host" check "$(windowsPath "$work")" >/dev/null 2>&1 || true
for name in $left; do
    [ ! -e "$folder/$name" ] || fail "the next run left the dead run's $name"
done

[ "$failures" -eq 0 ]
