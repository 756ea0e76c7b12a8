#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs it through ctest, then builds the concurrency
# tests' program with ThreadSanitizer in build-tsan and runs it there. Both
# are Debug builds with JUCE's assertions compiled in, and a failed
# assertion aborts the process it fails in (SNARLIX_FATAL_ASSERTIONS). Any
# sanitizer report or assertion fails the run. Both builds use gcc, like the main build,
# whose sanitizer runtimes are shared libraries that the plug-in's own
# shared objects (VST3, LV2) can link as well.
#
#   scripts/sanitize.sh            both
#   scripts/sanitize.sh address    ASan + UBSan only
#   scripts/sanitize.sh thread     TSan only
#   SNARLIX_JOBS=N                 build and test jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

what=${1:-all}
case "$what" in
    all | address | thread) ;;
    *)
        echo "sanitize: unknown choice '$what' (use address, thread or nothing for both)" >&2
        exit 2
        ;;
esac

jobs=${SNARLIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
. scripts/sanitizers/options.sh
# Some tests open real windows: the suite runs on a private X server.
. scripts/virtual-display.sh

# The binaries run with HOME and the XDG folders in a scratch directory,
# even outside ctest (the build runs the LV2 manifest helper).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. scripts/scratch-home.sh
scratch_home "$scratch/home"

configure() { # dir sanitizer
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DSNARLIX_SANITIZE="$2" -DSNARLIX_FATAL_ASSERTIONS=ON >/dev/null
}

# TSan needs the old address-space layout on kernels with more ASLR bits.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom=(setarch "$(uname -m)" -R)
fi

if [ "$what" = all ] || [ "$what" = address ]; then
    echo "sanitize: building the suite with ASan + UBSan in build-asan ($jobs jobs)"
    configure build-asan address
    cmake --build build-asan --parallel "$jobs"
    echo "sanitize: running the suite under ASan + UBSan"
    # Left out here, still run by the plain suite: the tests in outside hosts
    # (jalv, Ardour, Audacity, Qtractor, lilv's lv2apply), since an
    # instrumented plug-in cannot load into a host built without the
    # sanitizer runtime; and the LV2 editor opened in the test's process,
    # since JUCE 7.0.5 (Debug only) asserts when the last LV2 instance goes
    # after an editor has used its image cache: the wrapper's shutdown then
    # runs on the host's thread, no longer JUCE's message thread, while the
    # cache's timer still runs. A Release build, as shipped, is unaffected.
    run_with_virtual_display \
        ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 900 \
        -E '^(JalvHost\..*|ArdourHost\..*|AudacityHost\..*|QtractorHost\..*|Lv2Binary\.Lv2ApplyPlaysLikeTheRenderer|Lv2Binary\.TheEditorWritesMessageThreadChangesToTheControlPorts)$'
fi

if [ "$what" = all ] || [ "$what" = thread ]; then
    # Only the concurrency tests' own program: no plug-in format, no hosting.
    echo "sanitize: building the concurrency tests with TSan in build-tsan ($jobs jobs)"
    configure build-tsan thread
    cmake --build build-tsan --parallel "$jobs" --target SnarlixConcurrencyTests
    echo "sanitize: running the concurrency tests under TSan"
    "${norandom[@]}" ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" \
        --timeout 600 -R '^Concurrency\.'
fi

echo "sanitize: no sanitizer reports"
