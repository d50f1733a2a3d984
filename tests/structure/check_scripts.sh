#!/bin/sh
# Every shell script of the tree (scripts/, tests/, fuzz/, bench/, .ci/,
# cmake/) passes shellcheck and keeps the three rules by which a script cannot
# hurt the machine: it stops at its first failure and at an unset variable
# (set -e and -u), it checks what mktemp gives, and it removes nothing through
# a variable that could be empty ("${work:?}").
# Usage: check_scripts.sh SOURCE_DIR
set -eu
[ $# = 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
cd "$1"
if ! command -v shellcheck >/dev/null; then
    echo "shellcheck is not installed: apt-get install shellcheck (scripts/deps.sh lists it)" >&2
    exit 1
fi

# A script is a file named *.sh, or one whose first line starts a shell.
scripts=$(for folder in scripts tests fuzz bench .ci cmake; do
    # Installed Node packages are not ours.
    [ -d "$folder" ] && find "$folder" -type f ! -path "*/node_modules/*"
done | LC_ALL=C sort | while read -r file; do
    case "$file" in
    *.sh) echo "$file" ;;
    *)
        if head -n 1 "$file" | grep -qE '^#! *(/usr)?/bin/(env +)?(ba|da)?sh( |$)'; then
            echo "$file"
        fi
        ;;
    esac
done)
count=$(printf '%s\n' "$scripts" | grep -c . || true)
[ "$count" -ge 20 ] || { echo "only $count shell scripts found under $PWD: the search went wrong" >&2; exit 1; }

status=0
# shellcheck disable=SC2086 # our file names hold no blanks
shellcheck -x $scripts || status=1

for script in $scripts; do
    # A sourced file takes the settings of the script that sources it.
    if head -n 1 "$script" | grep -q '^#!' &&
        ! grep -qE '^set -([a-z]*e[a-z]*u|[a-z]*u[a-z]*e)[a-z]*( |$)' "$script"; then
        echo "$script: no 'set -eu': it would go on after a failure or with an unset variable"
        status=1
    fi
    # Each broken rule with its line.
    found=$(awk -v file="$script" '
        /^[[:space:]]*#/ { next }
        /\$\(mktemp/ && !/\$\(mktemp[^)]*\)[[:space:]]*\|\|/ {
            print file ":" FNR ": mktemp unchecked (add || exit 1): " $0
        }
        /(^|[;&|({'"'"'"]|then |do |else )[[:space:]]*rm[[:space:]]/ {
            line = $0
            gsub(/\$\{[A-Za-z_][A-Za-z0-9_]*:\?[^}]*\}/, "", line)
            sub(/.*(^|[;&|({'"'"'"]|then |do |else )[[:space:]]*rm[[:space:]]/, "", line)
            if (line ~ /\$/)
                print file ":" FNR ": a removal through a variable that could be empty (use \"${name:?}\"): " $0
        }' "$script")
    if [ -n "$found" ]; then
        printf '%s\n' "$found"
        status=1
    fi
done
[ "$status" = 0 ] && echo "$count shell scripts: shellcheck finds nothing, and each stops at its first failure, checks mktemp and removes nothing through an empty variable"
exit "$status"
