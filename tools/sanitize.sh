#!/usr/bin/env bash
# Builds the tests with sanitizers, in a build folder of their own, and runs the whole suite there.
#   tools/sanitize.sh thread    ThreadSanitizer                                    (build-tsan/)
#   tools/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer    (build-asan/)
# Extra arguments go to ctest (e.g. -L '^rivetta_engine_tests$' for the engine tests only, -R Looper,
# --repeat until-fail:3). RIVETTA_JOBS sets the parallelism, RIVETTA_SANITIZE_BUILD_DIR the folder,
# RIVETTA_SANITIZE_TARGETS what is built (e.g. rivetta_engine_tests; everything when unset).
# The sanitizers come in through the RIVETTA_SANITIZE CMake option.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${RIVETTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1
# The precompiled headers are rebuilt just before the sources that use them; ccache must accept that.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

kind="${1:-}"
shift || true
case "$kind" in
    thread)
        sanitizers="thread"
        build_dir="${RIVETTA_SANITIZE_BUILD_DIR:-$here/build-tsan}"
        # Only races inside JUCE itself are suppressed; a report anywhere else fails the test.
        export TSAN_OPTIONS="suppressions=$here/tools/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
        ;;
    address)
        sanitizers="address,undefined"
        build_dir="${RIVETTA_SANITIZE_BUILD_DIR:-$here/build-asan}"
        # JUCE's leak detector reports what it sees; LeakSanitizer would report objects kept for the process.
        export ASAN_OPTIONS="detect_leaks=0 abort_on_error=1 strict_string_checks=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
        export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
        ;;
    *)
        echo "usage: $0 thread|address [ctest arguments]" >&2
        exit 2
        ;;
esac

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The flags are emptied so that a folder configured by hand (or by an older script) takes the option's.
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DRIVETTA_SANITIZE="$sanitizers" \
    -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= \
    -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_SHARED_LINKER_FLAGS= -DCMAKE_MODULE_LINKER_FLAGS=
targets=()
for t in ${RIVETTA_SANITIZE_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}" -j "$jobs"

cd "$build_dir"
# every test in its own process, as in the main build
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
