#!/bin/sh
# What MainCircuit.dll tells about itself: a version resource with the
# project's version and names, no link timestamp, imports from KERNEL32 and
# the C runtime only and none of the thread functions that a thread library
# brings (and virus scanners flag), no thread-local storage directory (whose
# callbacks would run on every thread of the host), and its size within a ceiling.
# Usage: check_identity.sh DLL VERSION SIZE_LIMIT_BYTES
set -eu
[ $# = 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
dll=$1 version=$2 limit=$3
status=0
fail() {
    echo "$dll: $*" >&2
    status=1
}

# The resource directory holds one version resource, in US English.
resources=$(llvm-readobj --coff-resources "$dll")
printf '%s\n' "$resources" | grep -q 'Type: VERSIONINFO (ID 16)' || fail "no version resource"
printf '%s\n' "$resources" | grep -q 'Language: (ID 1033)' || fail "version resource not in language 1033"

# Its contents, decoded back into resource script.
script=$(x86_64-w64-mingw32-windres -i "$dll" -O rc)
numeric=$(echo "$version" | sed 's/\./, /g')
for line in "FILEVERSION $numeric, 0" "PRODUCTVERSION $numeric, 0" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    'VALUE "ProductName", "MainCircuit"' 'VALUE "OriginalFilename", "MainCircuit.dll"' \
    'VALUE "FileDescription", "Main power circuit'; do
    printf '%s\n' "$script" | grep -qF "$line" || fail "version resource lacks: $line"
done

dump=$(x86_64-w64-mingw32-objdump -p "$dll")
# A build timestamp would make every build differ.
printf '%s\n' "$dump" | grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' || fail "carries a link timestamp"

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | LC_ALL=C sort -u)
for name in $imports; do
    case "$name" in
    KERNEL32.DLL | MSVCRT.DLL) ;;
    *) fail "imports $name" ;;
    esac
done

# The functions by which a thread library suspends, inspects or opens threads
# and processes, and keeps thread-local storage.
threads=$(printf '%s\n' "$dump" | awk '/DLL Name:/ { dll = toupper($3) } dll == "KERNEL32.DLL" && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' |
    grep -E '^(SuspendThread|ResumeThread|GetThreadContext|SetThreadContext|OpenProcess|OpenThread|CreateThread|TlsAlloc|TlsFree|TlsGetValue|TlsSetValue|FlsAlloc)$' || true)
[ -z "$threads" ] || fail "imports thread functions: $(printf '%s\n' "$threads" | paste -sd ' ')"
printf '%s\n' "$dump" | grep -qE '^Entry 9 0+ 0+ Thread Storage Directory' || fail "has a thread-local storage directory"

size=$(wc -c <"$dll")
[ "$size" -le "$limit" ] || fail "$size bytes, more than $limit"

[ $status = 0 ] && echo "$dll: version $version, no timestamp, imports $(printf '%s\n' "$imports" | paste -sd ' '), $size bytes"
exit "$status"
