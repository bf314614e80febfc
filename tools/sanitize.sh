#!/usr/bin/env bash
# Builds the engine tests with sanitizers in a folder of their own and runs them.
#   tools/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${RIVETTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1

case "${1:-}" in
    address)
        sanitizers="address,undefined"
        build_dir="${RIVETTA_SANITIZE_BUILD_DIR:-$here/build-asan}"
        # JUCE's leak detector reports what it sees; LeakSanitizer would report objects kept for the process.
        export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}"
        export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
        ;;
    *)
        echo "usage: $0 address" >&2
        exit 2
        ;;
esac

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIVETTA_SANITIZE="$sanitizers" "${launcher[@]}"
cmake --build "$build_dir" --target rivetta_engine_tests -j "$jobs"
cd "$build_dir"
# every engine test in its own process, as in the main build
xvfb-run -a -s "-screen 0 1280x800x24" \
    ctest --output-on-failure -j "$jobs" --timeout 900 -L '^rivetta_engine_tests$'
