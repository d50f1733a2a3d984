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
        if ! apt-get install -y -qq --no-install-recommends $missing >/dev/null; then
            apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null
        fi
    else
        echo "Missing Debian packages:$missing" >&2
        echo "Install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
}

MC_BUILD_PACKAGES="cmake ninja-build g++ libgtest-dev googletest libcli11-dev libmpfr-dev nlohmann-json3-dev libfast-float-dev"
MC_WINDOWS_PACKAGES="g++-mingw-w64-x86-64 wine wine64 zip clang lld llvm"
MC_EXTRA_PACKAGES="python3-jsonschema clang clang-format libclang-rt-14-dev valgrind libbenchmark-dev locales librsvg2-bin"

# A locale whose decimal point is a comma, so the tests can show that reading
# the INI files does not depend on the process locale.
mc_comma_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
    if [ "$(id -u)" = 0 ] && command -v localedef >/dev/null; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
    fi
}
