#!/bin/sh
# The module's layers point down: plugin -> cab -> circuit -> config -> platform.
# A file in a layer includes headers of its own layer, of the layers below it
# and of api/ (the boundary every layer shares), and nothing else of the tree.
# The one exception is the INI text reader: it lives in config/ but is a leaf
# of its own, which the platform's POSIX side reads profiles with.
# With `host`, plugin-host's parts instead: main.cpp over the command line
# cli/, over the commands run/, journal/, sweep/ and check/, over outputs/, over
# replay/, over scenario/, over text/.
# A part includes its own headers, those of the parts below it and what lies
# outside the tool (the module's headers, the journal's and harness/), never a part above or
# beside it; and the tool holds exactly these, so that a new part is placed here.
#   check_includes.sh SOURCE_DIR [host]
set -eu
cd "$1"
status=0

# Prints every include of a file under `folder` whose path is not one of the
# allowed folders (a trailing /) or files.
violations() {
    folder=$1
    shift
    if [ -z "$(find "$folder" -name '*.h' -o -name '*.cpp' 2>/dev/null)" ]; then
        echo "$folder: no sources (a layer went missing?)"
        return
    fi
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" |
        awk -v allowed="$*" '
            BEGIN { n = split(allowed, list, " ") }
            {
                match($0, /"[^"]*"/)
                path = substr($0, RSTART + 1, RLENGTH - 2)
                ok = 0
                for (i = 1; i <= n; i++) {
                    entry = list[i]
                    if (entry ~ /\/$/ ? index(path, entry) == 1 : path == entry)
                        ok = 1
                }
                if (!ok)
                    print
            }'
}

check() {
    found=$(violations "$@")
    if [ -n "$found" ]; then
        echo "$1 includes what lies above it or outside its part:"
        echo "$found"
        status=1
    fi
}

if [ "${2:-}" = host ]; then
    host=tools/plugin-host
    outside="api/ platform/ config/ circuit/ cab/ plugin/ journal/ harness/"
    check $host/text "$outside" $host/text/
    check $host/scenario "$outside" $host/text/ $host/scenario/
    check $host/replay "$outside" $host/text/ $host/scenario/ $host/replay/
    check $host/outputs "$outside" $host/text/ $host/scenario/ $host/replay/ $host/outputs/
    check $host/run "$outside" $host/text/ $host/scenario/ $host/replay/ $host/outputs/ $host/run/
    check $host/journal "$outside" $host/text/ $host/scenario/ $host/replay/ $host/outputs/ $host/journal/
    check $host/sweep "$outside" $host/text/ $host/scenario/ $host/replay/ $host/outputs/ $host/sweep/
    check $host/check "$outside" $host/text/ $host/scenario/ $host/replay/ $host/check/
    check $host/cli "$outside" $host/text/ $host/run/ $host/journal/ $host/sweep/ $host/check/ $host/cli/
    check $host/main.cpp "$outside" $host/text/ $host/run/ $host/journal/ $host/sweep/ $host/check/ $host/cli/
    others=$(find $host -mindepth 1 -maxdepth 1 ! -name main.cpp ! -name cli ! -name text ! -name scenario \
        ! -name replay ! -name outputs ! -name run ! -name journal ! -name sweep ! -name check)
    if [ -n "$others" ]; then
        echo "plugin-host holds what its layout does not place (add it here and to the README):"
        echo "$others"
        status=1
    fi
    # Nothing below the tools includes them.
    check harness api/ platform/ config/ circuit/ cab/ plugin/ harness/ journal/
    [ $status = 0 ] && echo "every include of plugin-host's parts points one way"
    exit $status
fi

check api api/
check platform api/ platform/ config/ini_reader.h
check config api/ platform/ config/
check circuit api/ platform/ config/ circuit/
check cab api/ platform/ config/ circuit/ cab/
check plugin api/ platform/ config/ circuit/ cab/ plugin/
# The journal's format stands alone; the recorder beside the module takes
# the journal, the path type and the INI file names, none of the module's code.
check journal api/ journal/
check recorder api/ journal/ recorder/ platform/platform.h config/config_keys.h

# The reader a lower layer may use must stay a leaf.
leaf=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' config/ini_reader.h config/ini_reader.cpp |
    grep -v '"config/ini_reader.h"' || true)
if [ -n "$leaf" ]; then
    echo "the INI text reader includes more than itself:"
    echo "$leaf"
    status=1
fi

[ $status = 0 ] && echo "every include of api/ and the module's layers points down"
exit $status
