#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian machine.
#   ./build.sh run    install what is needed, build and start the standalone program
#   ./build.sh test   install what is needed, build and run every test
#   ./build.sh install  install what is needed, nothing more (CI starts PostgreSQL before testing)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${RIVETTA_BUILD_DIR:-$here/build}"
# RIVETTA_JOBS caps the parallelism of the build and the tests (several builds sharing one machine).
jobs="${RIVETTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# Where ccache is installed, paths relative to the checkout let several checkouts share one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1
# The precompiled headers are rebuilt just before the sources that use them; ccache must accept that.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

packages=(juce-modules-source cmake ninja-build g++ pkg-config libsoundtouch-dev
          libgtest-dev libgmock-dev libbenchmark-dev libjack-jackd2-dev libcpp-httplib-dev xvfb xauth clang-format
          libssl-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libsodium-dev postgresql)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

configure() {
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
}

case "${1:-}" in
    install)
        install_packages
        ;;
    run)
        install_packages
        configure
        cmake --build "$build_dir" --target QMRivetta_Standalone -j "$jobs"
        exec "$build_dir/QMRivetta_artefacts/RelWithDebInfo/Standalone/QM Rivetta"
        ;;
    test)
        install_packages
        configure
        cmake --build "$build_dir" -j "$jobs"
        cd "$build_dir"
        xvfb-run -a -s "-screen 0 1920x1080x24" \
            ctest --output-on-failure -j "$jobs" --timeout 300
        ;;
    *)
        echo "usage: $0 run|test|install" >&2
        exit 2
        ;;
esac
