#!/bin/sh
# The test command's Wine leaves nothing behind: a prefix of its own, a
# Windows program run in it through scripts/wine-run, and at the end the
# wineserver stopped and the folder Wine keeps for it in TMPDIR gone (the test
# command then removes its work folder, and the prefix with it). A prefix that
# WINEPREFIX names is the user's and stays.
# Usage: wine_prefix.sh SOURCE_DIR PROGRAM.exe
set -eu
[ $# = 2 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
source=$1 program=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
# shellcheck source=scripts/wine-prefix.sh
. "$source/scripts/wine-prefix.sh"
status=0

for case in own kept; do
    mkdir "$work/$case" "$work/$case/tmp"
    if [ "$case" = own ]; then
        unset WINEPREFIX
    else
        WINEPREFIX=$work/$case/user-prefix
        mkdir "$WINEPREFIX"
    fi
    TMPDIR=$work/$case/tmp
    export TMPDIR
    mc_wine_prefix "$work/$case"
    "$source/scripts/wine-run" "$program" --version >"$work/$case/out.txt" 2>&1 </dev/null ||
        { echo "$case: $program under Wine failed:"; cat "$work/$case/out.txt"; status=1; continue; }
    served=$(find "$TMPDIR" -name socket)
    mc_wine_stop
    left=$(find "$TMPDIR" -mindepth 1)
    if [ -z "$served" ]; then
        echo "FAIL  $case: no wineserver socket in TMPDIR while the program ran"
        status=1
    elif [ -n "$left" ]; then
        echo "FAIL  $case: left in TMPDIR after the wineserver stopped: $left"
        status=1
    elif [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "FAIL  $case: the prefix $WINEPREFIX was not the one used, or is gone"
        status=1
    else
        echo "ok    $case: Wine ran in $WINEPREFIX and left nothing in TMPDIR"
    fi
done
exit "$status"
