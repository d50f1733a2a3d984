#!/bin/sh
# The module's layers point down: plugin -> cab -> circuit -> config -> platform.
# A file in a layer includes headers of its own layer, of the layers below it
# and of api/ (the boundary every layer shares), and nothing else of the tree.
# The one exception is the INI text reader: it lives in config/ but is a leaf
# of its own, which the platform's POSIX side reads profiles with.
#   check_includes.sh SOURCE_DIR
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
        echo "$1/ includes what lies above it or outside the module:"
        echo "$found"
        status=1
    fi
}

check api api/
check platform api/ platform/ config/ini_reader.h
check config api/ platform/ config/
check circuit api/ platform/ config/ circuit/
check cab api/ platform/ config/ circuit/ cab/
check plugin api/ platform/ config/ circuit/ cab/ plugin/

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
