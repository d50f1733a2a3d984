#!/bin/sh
# A row of the key table left out or out of place, or PanDist keys that do not
# follow one another, fail the build.
#   key_table_guards.sh CXX SOURCE_DIR
. "$(dirname "$0")/../support/compile_guard.sh"
guard_begin "$@"
table=config/config_keys.h
reader=harness/ini_files_by_path.cpp
assertion='static.assert|static assertion'

guard_accepts $table $reader
guard_refuses $table $reader "the last row left out" "$assertion" '/{kPanDist4Key,/,/},$/d'
guard_refuses $table $reader "a middle row left out" "$assertion" '/{kMeterDelayKey,/,/},$/d'
guard_refuses $table $reader "two keys swapped in the enum only" "$assertion" \
    's/^    kMeterDelayKey,$/    kSwapped,/' 's/^    kAcDcMetersKey,$/    kMeterDelayKey,/' 's/^    kSwapped,$/    kAcDcMetersKey,/'
guard_refuses $table $reader "PanDist3 and PanDist4 named the wrong way round" "$assertion" \
    's/"PanDist3"/"PanDistX"/' 's/"PanDist4"/"PanDist3"/' 's/"PanDistX"/"PanDist4"/'
guard_refuses $table $reader "a key between the PanDist keys" "$assertion" \
    's/^    kPanDist3Key,$/    kOtherKey,\n    kPanDist3Key,/' \
    's/^\(    {kPanDist3Key,.*\)$/    {kOtherKey, ConfigFile::TrainLayout, "unit", "Other", false, 0, nullptr, "other"},\n\1/'
guard_end
