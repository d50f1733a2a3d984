#!/bin/sh
# A per-unit member that forEachPerUnitMember does not visit, or that is
# declared outside the block of per-unit members, fails the build.
#   per_unit_guards.sh CXX SOURCE_DIR
set -eu
# shellcheck source=tests/support/compile_guard.sh
. "$(dirname "$0")/../support/compile_guard.sh"
guard_begin "$@"
circuit=circuit/main_circuit.h
start=circuit/start.cpp

guard_accepts $circuit $start
guard_refuses $circuit $start "a per-unit member without its visit" 'static.assert|static assertion' \
    's/^    UnitFlags breakerClosed;$/    UnitFlags breakerClosed;\n    UnitFlags newRelay;/'
guard_refuses $circuit $start "a visit twice instead of another" 'static.assert|static assertion' \
    's/^    visit(acSideIntact);$/    visit(breakerClosed);/'
guard_refuses $circuit $start "a per-unit member among the circuit's own" 'private' \
    's/^    bool acCommand = false;$/    bool acCommand = false;\n    UnitFlags newRelay;/'
guard_end
