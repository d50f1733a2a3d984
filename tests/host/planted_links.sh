#!/bin/sh
# Two users and a shared sticky folder, as /tmp is: one plants a link there to
# the other's file, and the other names the link as a --trace. plugin-host
# writes through a link only where the kernel lets the shell's `>` write, as
# fs.protected_symlinks on this machine says, and a file it replaces keeps its
# mode; a read-only file is refused as `>` refuses it. Needs root, to be the
# two users (setpriv, no account is made); skipped otherwise.
# Usage: planted_links.sh PLUGIN_HOST MODULE
set -eu
host=$1
module=$2

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "skipped: needs root and setpriv to act as two users"
    exit 77
fi

work=$(mktemp -d) || exit 1
trap 'rm -rf "${work:?}"' EXIT
chmod 755 "$work"
failures=0

fail() {
    echo "FAIL  $1: $2"
    failures=$((failures + 1))
}

# Two numbers no account on this machine has.
planter=61731
victim=61732
for uid in $planter $victim; do
    if getent passwd "$uid" >/dev/null; then
        echo "skipped: user $uid exists"
        exit 77
    fi
done
as() {
    uid=$1
    shift
    setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

mkdir -m 1777 "$work/shared"
mkdir -m 700 "$work/home"
mkdir "$work/home/tmp"
chown -R "$victim:$victim" "$work/home"
printf 'until 1s\n' >"$work/plain.scenario"
chmod 644 "$work/plain.scenario"

# victimFile NAME MODE: a file of the victim's holding "old".
victimFile() {
    printf 'old\n' >"$work/home/$1"
    chown "$victim:$victim" "$work/home/$1"
    chmod "$2" "$work/home/$1"
}

# runAs UID TRACE: plugin-host run as UID with its trace to TRACE; its exit
# status, its stderr in $work/err.
runAs() {
    status=0
    as "$1" env TMPDIR="$work/home/tmp" "$host" run "$work/plain.scenario" --plugin "$module" --trace "$2" \
        --timeline - --quiet --no-progress 2>"$work/err" || status=$?
    return 0
}

# expectLike NAME FILE MODE ALLOWED: the victim's FILE written as `>` would
# have written it (ALLOWED 1) or untouched with the run refused (0), with its
# mode MODE either way.
expectLike() {
    name=$1
    file=$work/home/$2
    if [ "$4" = 1 ]; then
        [ "$status" -eq 0 ] || fail "$name" "refused: $(cat "$work/err")"
        [ "$(head -c 10 "$file")" = "frame,run," ] || fail "$name" "the trace did not reach the file"
    else
        [ "$status" -eq 1 ] || fail "$name" "exit status $status, expected 1"
        grep -q "Permission denied" "$work/err" || fail "$name" "no reason given: $(cat "$work/err")"
        [ "$(cat "$file")" = old ] || fail "$name" "the file was replaced"
    fi
    [ "$(stat -c %a "$file")" = "$3" ] || fail "$name" "mode $(stat -c %a "$file"), expected $3"
    [ "$(stat -c %u "$file")" = "$victim" ] || fail "$name" "now owned by $(stat -c %u "$file")"
    [ -z "$(ls -A "$work/home/tmp")" ] || fail "$name" "left a scratch folder"
    echo "done  $name"
}

# ---- A link another user planted in the sticky folder
victimFile probe.csv 600
victimFile trace.csv 600
as $planter ln -s "$work/home/probe.csv" "$work/shared/probe.csv"
as $planter ln -s "$work/home/trace.csv" "$work/shared/trace.csv"
shell=1
# shellcheck disable=SC2016 # expanded by the inner shell
as $victim sh -c 'printf "frame,run,\n" >"$1"' sh "$work/shared/probe.csv" 2>/dev/null || shell=0
echo "fs.protected_symlinks: $(cat /proc/sys/fs/protected_symlinks 2>/dev/null || echo unknown); the shell's > $([ $shell = 1 ] && echo writes || echo refuses)"
runAs $victim "$work/shared/trace.csv"
expectLike "LinkPlantedByAnother" trace.csv 600 $shell
[ -L "$work/shared/trace.csv" ] || fail LinkPlantedByAnother "the link was replaced"

# ---- The victim's own link in the same folder: always followed
victimFile own.csv 640
as $victim ln -s "$work/home/own.csv" "$work/shared/own.csv"
runAs $victim "$work/shared/own.csv"
expectLike "OwnLinkInTheStickyFolder" own.csv 640 1

# ---- A read-only file, named and through the victim's own link
victimFile readonly.csv 400
runAs $victim "$work/home/readonly.csv"
expectLike "ReadOnlyFile" readonly.csv 400 0
as $victim ln -s "$work/home/readonly.csv" "$work/shared/readonly.csv"
runAs $victim "$work/shared/readonly.csv"
expectLike "LinkToAReadOnlyFile" readonly.csv 400 0

[ "$failures" -eq 0 ]
