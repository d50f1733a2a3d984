# shellcheck shell=sh disable=SC2034 # the package lists are for the scripts that source it
# Sourced by the quick-start scripts: installs the Debian packages a step
# needs when run as root, otherwise names what to install.
mc_require() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086 # one word a package
        if ! apt-get install -y -qq --no-install-recommends $missing >/dev/null; then
            # shellcheck disable=SC2086
            apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null
        fi
    else
        echo "Missing Debian packages:$missing" >&2
        echo "Install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
}

# The lists the scripts that source this file hand to mc_require.
MC_BUILD_PACKAGES="cmake ninja-build g++ libgtest-dev googletest libcli11-dev libmpfr-dev nlohmann-json3-dev libfast-float-dev"
MC_WINDOWS_PACKAGES="g++-mingw-w64-x86-64 wine wine64 zip clang lld llvm"
MC_EXTRA_PACKAGES="python3-jsonschema clang clang-format libclang-rt-14-dev valgrind libbenchmark-dev locales librsvg2-bin shellcheck util-linux"

# A locale whose decimal point is a comma, so the tests can show that reading
# the INI files does not depend on the process locale.
mc_comma_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
    if [ "$(id -u)" = 0 ] && command -v localedef >/dev/null; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
    fi
}

# The timeline page's browser test: Debian's Chromium, Node, and the Node
# packages that tests/page/package-lock.json pins (no browser download).
MC_PAGE_PACKAGES="chromium nodejs"
mc_page_packages() {
    # A Node that brings its own npm needs no Debian npm (the two conflict).
    command -v npm >/dev/null || mc_require npm
    # Installed again whenever the lock file is not the one they were installed from.
    if ! cmp -s tests/page/package-lock.json tests/page/node_modules/.installed-from-lock 2>/dev/null; then
        echo "Installing the Node packages of tests/page"
        (cd tests/page && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
        cp tests/page/package-lock.json tests/page/node_modules/.installed-from-lock
    fi
}
