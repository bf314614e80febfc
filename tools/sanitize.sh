#!/usr/bin/env bash
# Builds the tests with a sanitizer, in a build folder of its own, and runs the whole suite there.
#   tools/sanitize.sh thread    ThreadSanitizer                       (build-tsan)
#   tools/sanitize.sh address   AddressSanitizer + UndefinedBehavior  (build-asan)
# Extra arguments go to ctest (e.g. -R Looper, --repeat until-fail:3). RIVETTA_JOBS sets the parallelism.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${RIVETTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1

kind="${1:-}"
shift || true
case "$kind" in
    thread)
        build_dir="${RIVETTA_SANITIZE_BUILD_DIR:-$here/build-tsan}"
        flags="-fsanitize=thread"
        # Only races inside JUCE itself are suppressed; a report anywhere else fails the test.
        export TSAN_OPTIONS="suppressions=$here/tools/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
        ;;
    address)
        build_dir="${RIVETTA_SANITIZE_BUILD_DIR:-$here/build-asan}"
        flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
        export ASAN_OPTIONS="detect_leaks=0 strict_string_checks=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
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

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build "$build_dir" -j "$jobs"

cd "$build_dir"
xvfb-run -a -s "-screen 0 1280x800x24" \
    ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
