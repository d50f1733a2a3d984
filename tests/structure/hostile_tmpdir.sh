#!/bin/sh
# Every shell script of a build's tests, and those the test command runs
# itself, run once with TMPDIR a folder that does not exist and once with it a
# folder that cannot be written to. A script must then stop or carry on
# without it; it must not touch anything else. Each runs in a private mount
# namespace where /tmp is a fresh tmpfs holding a canary and the rest of the
# file system is read-only, so that a script that would remove /tmp/* or write
# into / does no harm here and is caught: the canary must survive, /tmp must
# hold nothing new, and no write may have been refused outside TMPDIR.
# Skipped (exit status 77), saying why, where a mount namespace is not allowed.
# Usage: hostile_tmpdir.sh CTEST BUILD_DIR SOURCE_DIR
set -eu
if [ "${1:-}" != --inside ]; then
    [ $# = 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
    ctest=$1 build=$2 source=$3
    work=$(mktemp -d) || exit 1
    trap 'rm -rf "${work:?}"' EXIT
    # Which tests run a script, and with what.
    cmake -DCTEST="$ctest" -DBUILD_DIR="$build" -DOUTPUT="$work/scripts" \
        -P "$source/tests/support/list_script_tests.cmake"
    # The scripts the test command runs beside CTest, with arguments of the
    # same shape; they should never get as far as using them.
    sep=$(printf '\037')
    for script in compare_traces compare_sweeps; do
        printf 'test command: %s.sh%s%s%ssh%s%s%s\n' "$script" "$sep" "$source" "$sep" "$sep" \
            "$source/tests/platform/$script.sh" "${sep}host${sep}host.exe${sep}module.so${sep}module.dll${sep}$source"
    done >>"$work/scripts"
    printf 'test command: compare_ini_reads.sh%s%s%ssh%s%s\n' "$sep" "$source" "$sep" "$sep" \
        "$source/tests/platform/compare_ini_reads.sh${sep}probe${sep}probe.exe${sep}1${sep}10" >>"$work/scripts"
    for script in scripts/test scripts/fuzz-smoke scripts/ini-differential bench/instructions.sh \
        bench/replay_instructions.sh bench/replay_memory.sh; do
        printf 'test command: %s%s%s%s%s\n' "$script" "$sep" "$source" "$sep" "$source/$script" >>"$work/scripts"
    done
    printf 'test command: scripts/wine-run%s%s%s%s%strue\n' "$sep" "$source" "$sep" "$source/scripts/wine-run" \
        "$sep" >>"$work/scripts"
    grep -v "hostile_tmpdir.sh" "$work/scripts" >"$work/run" || true
    [ -s "$work/run" ] || { echo "no script tests listed in $build" >&2; exit 1; }

    if [ "$(id -u)" = 0 ]; then
        set -- unshare --mount --propagation private
    else
        set -- unshare --user --map-root-user --mount --propagation private
    fi
    if ! "$@" true 2>"$work/unshare.txt"; then
        echo "SKIPPED: a private mount namespace is not allowed here ($* true: $(head -1 "$work/unshare.txt"))"
        exit 77
    fi
    # The namespace's shell keeps this folder writable and cleans it up from outside.
    status=0
    "$@" sh "$0" --inside "$work" "$build" "$source" || status=$?
    exit "$status"
fi

# ---- Inside the namespace
# The work folder is usually inside /tmp, which the fresh tmpfs is about to
# cover. It stays writable as a mount of its own and is reached from here on
# through the working directory, which keeps the covered folder in reach.
work_path=$2
mount --bind "$work_path" "$work_path"
cd "$work_path"
work=.
for tree in "$3" "$4"; do
    case "$tree/" in
    /tmp/*)
        echo "SKIPPED: $tree lies inside /tmp, which the test covers with a fresh tmpfs"
        exit 77
        ;;
    esac
done
# Allowed a namespace but not a mount in it (a confined container): skipped too.
if ! mount -t tmpfs -o size=16m,mode=1777 mc-hostile-tmp /tmp 2>"$work/mount.txt"; then
    echo "SKIPPED: no tmpfs may be mounted in the private namespace: $(head -1 "$work/mount.txt")"
    exit 77
fi
printf 'canary\n' >/tmp/canary
printf 'canary\n' >/tmp/.canary
mkdir /tmp/canary.d
printf 'canary\n' >/tmp/canary.d/inside
mkdir /tmp/read-only
mount -t tmpfs -o ro,size=1m mc-hostile-read-only /tmp/read-only
in_tmp() {
    find /tmp -mindepth 1 -maxdepth 1 | LC_ALL=C sort
}
in_tmp >"$work/tmp-before"

# Everything but /tmp, this folder and the kernel's own file systems read-only.
skip=0
while read -r _ _ _ _ point _; do
    point=$(printf '%b' "$point")
    case "$point" in
    /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | /tmp | /tmp/* | "$work_path") continue ;;
    esac
    mount -o remount,bind,ro "$point" 2>>"$work/remount.txt" || skip=1
done </proc/self/mountinfo
if [ "$skip" = 1 ] || touch /.mc-hostile-probe 2>/dev/null; then
    echo "SKIPPED: the file system cannot be made read-only in a private mount namespace:"
    cat "$work/remount.txt"
    exit 77
fi

canary_intact() {
    [ "$(cat /tmp/canary 2>/dev/null)" = canary ] && [ "$(cat /tmp/.canary 2>/dev/null)" = canary ] &&
        [ "$(cat /tmp/canary.d/inside 2>/dev/null)" = canary ]
}

failures=0 runs=0
sep=$(printf '\037')
while IFS= read -r line; do
    for case in missing read-only; do
        if [ "$case" = missing ]; then tmp=/tmp/no-such-folder; else tmp=/tmp/read-only; fi
        # Each run gets its fields afresh: the name, the folder, the command.
        IFS=$sep
        set -f
        # shellcheck disable=SC2086 # split on the separator on purpose
        set -- $line
        set +f
        IFS=' 	
'
        name=$1 folder=$2
        shift 2
        runs=$((runs + 1))
        got=0
        # A Wine prefix of the test command's own would be somewhere else to write.
        (cd "$folder" && TMPDIR=$tmp LC_ALL=C exec env -u WINEPREFIX timeout 60 "$@") </dev/null >"$work/out" 2>&1 ||
            got=$?
        problem=""
        if [ "$got" = 124 ]; then
            problem="did not end within 60 seconds"
        elif ! canary_intact; then
            problem="the canary in /tmp was removed or changed"
        elif [ "$(in_tmp)" != "$(cat "$work/tmp-before")" ]; then
            problem="left in /tmp: $(in_tmp | paste -sd ' ')"
        elif grep 'Read-only file system' "$work/out" | grep -vqF "$tmp"; then
            problem="tried to write outside TMPDIR: $(grep 'Read-only file system' "$work/out" | grep -vF "$tmp" | head -3)"
        fi
        if [ -n "$problem" ]; then
            echo "FAIL  $name, TMPDIR $case: $problem"
            head -c 2000 "$work/out"
            failures=$((failures + 1))
            # Put /tmp back as it was for the next script.
            find /tmp -mindepth 1 -maxdepth 1 ! -name read-only -exec rm -rf {} +
            printf 'canary\n' >/tmp/canary
            printf 'canary\n' >/tmp/.canary
            mkdir /tmp/canary.d
            printf 'canary\n' >/tmp/canary.d/inside
        else
            echo "ok    $name, TMPDIR $case: exit status $got, $(head -1 "$work/out" | cut -c1-120)"
        fi
    done
done <"$work/run"
echo "$runs runs, $failures failed"
[ "$failures" = 0 ]
