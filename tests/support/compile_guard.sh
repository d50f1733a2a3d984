# shellcheck shell=sh
# Helpers for a test that the compile-time checks of a header refuse broken
# edits of it: each edit is applied to a copy of the header, and a source file
# that includes it must then fail to compile with the check's own message.
# Sourced by the test script, which passes on its own arguments:
#   guard_begin CXX SOURCE_DIR
#   guard_accepts HEADER SOURCE                       the header as it is compiles
#   guard_refuses HEADER SOURCE WHAT PATTERN SED...   the edited header does not
#   guard_end

guard_begin() {
    guard_cxx=$1
    guard_source=$2
    guard_work=$(mktemp -d) || exit 1
    guard_status=0
    trap 'rm -rf "${guard_work:?}"' EXIT
}

# Compiles a copy of SOURCE beside the header's copy in the work folder; a
# quoted include looks in the including file's own folder first, so the copy
# of the source is what makes it find the edited header.
guard_compile() {
    mkdir -p "$guard_work/tree/$(dirname "$2")"
    cp "$guard_source/$2" "$guard_work/tree/$2"
    "$guard_cxx" -std=c++20 -fsyntax-only -I "$guard_work/tree" -I "$guard_source" "$guard_work/tree/$2" \
        >"$guard_work/compiler.txt" 2>&1
}

guard_accepts() {
    rm -rf "${guard_work:?}/tree"
    mkdir -p "$guard_work/tree/$(dirname "$1")"
    cp "$guard_source/$1" "$guard_work/tree/$1"
    if ! guard_compile "$1" "$2"; then
        echo "FAIL: $2 does not compile with $1 as it is:"
        cat "$guard_work/compiler.txt"
        guard_status=1
    fi
}

guard_refuses() {
    header=$1
    source=$2
    what=$3
    pattern=$4
    shift 4
    rm -rf "${guard_work:?}/tree"
    mkdir -p "$guard_work/tree/$(dirname "$header")"
    edited="$guard_work/tree/$header"
    cp "$guard_source/$header" "$edited"
    for script in "$@"; do
        sed -i -e "$script" "$edited"
    done
    if cmp -s "$guard_source/$header" "$edited"; then
        echo "FAIL: $what: the edit changed nothing in $header"
        guard_status=1
    elif guard_compile "$header" "$source"; then
        echo "FAIL: $what: still compiles"
        guard_status=1
    elif ! grep -Eq "$pattern" "$guard_work/compiler.txt"; then
        echo "FAIL: $what: refused, but not by the check (no \"$pattern\"):"
        cat "$guard_work/compiler.txt"
        guard_status=1
    else
        echo "ok: $what: refused"
    fi
}

guard_end() {
    exit "$guard_status"
}
