#!/bin/sh
# The journals each build's recorder tests left behind, replayed through the
# other build's module with plugin-host replay: those recorded under Wine (plugin-host.exe and the
# host built for the Microsoft ABI, and the two-hour generated drive) through MainCircuit.so, those recorded on
# Linux through MainCircuit.dll. Run after both presets' tests.
# Usage: cross_replay.sh LINUX_BUILD WINDOWS_BUILD
set -eu
linux=$1
windows=$2
emulator=$(dirname "$0")/../../scripts/wine-run
set -- "$windows"/tests/recorder_examples/*/*.journal "$windows"/tests/msvc_host/recorder/*.journal \
    "$windows"/tests/recorder_drive/*.journal
[ -f "$1" ] || { echo "no journals under $windows/tests: run the windows preset's tests first" >&2; exit 1; }
sh "$(dirname "$0")/replay_each.sh" "$linux/plugin-host" "$linux/MainCircuit.so" - "$@"
set -- "$linux"/tests/recorder_examples/*/*.journal "$linux"/tests/msvc_host/linux_recorder/module/*.journal \
    "$linux"/tests/recorder_drive/*.journal
[ -f "$1" ] || { echo "no journals under $linux/tests: run the linux preset's tests first" >&2; exit 1; }
sh "$(dirname "$0")/replay_each.sh" "$windows/plugin-host.exe" "$windows/MainCircuit.dll" "$emulator" "$@"
