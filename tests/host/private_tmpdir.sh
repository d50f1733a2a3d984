#!/bin/sh
# The tests that make a file unreadable pass with TMPDIR in a folder that only
# its owner may enter, as a user who keeps temporary files private has it.
# Skipped (exit status 77) where the process cannot be kept from reading the
# file, as the tests themselves say.
# Usage: private_tmpdir.sh HOST_TESTS
set -eu
[ $# = 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
mkdir -m 700 "$work/private" "$work/private/tmp"
chmod 700 "$work"
status=0
TMPDIR=$work/private/tmp "$1" --gtest_filter='*Unreadable*' >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
[ "$status" = 0 ] || exit 1
if grep -q '^\[  SKIPPED \]' "$work/out.txt"; then
    exit 77
fi
grep -q '^\[  PASSED  \] [1-9]' "$work/out.txt"
