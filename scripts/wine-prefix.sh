# shellcheck shell=sh
# Sourced by the scripts that run Windows programs under Wine: a prefix of
# their own in their work folder unless WINEPREFIX names one to keep, and at
# the end its wineserver stopped with what Wine keeps for it beside the
# prefix, in the temporary folder.

# mc_wine_prefix WORK: exports WINEPREFIX, a new WORK/wineprefix unless one is given.
mc_wine_prefix() {
    if [ -z "${WINEPREFIX:-}" ]; then
        WINEPREFIX=$1/wineprefix
        mkdir "$WINEPREFIX"
    fi
    export WINEPREFIX
}

# mc_wine_stop: the prefix's wineserver and the services it runs stopped,
# waited for, and their folder (a socket and a lock) removed.
mc_wine_stop() {
    [ -d "${WINEPREFIX:?}" ] || return 0
    wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
    timeout 60 "$wine_server" -k 2>/dev/null || true
    timeout 60 "$wine_server" -w 2>/dev/null || true
    # Wine names that folder after the device and inode of the prefix.
    wine_folder=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
    for wine_folder in "${TMPDIR:-/tmp}"/wine-*/"$wine_folder"; do
        [ -d "$wine_folder" ] || continue
        rm -rf "${wine_folder:?}"
        rmdir "${wine_folder%/*}" 2>/dev/null || true
    done
}
