#!/usr/bin/env bash
# The quick lane, for day-to-day work on a machine that has run
# scripts/test.sh (or scripts/deps.sh) once:
#
#   scripts/quick-test.sh           builds and runs the unit tests (seconds
#                                   once the shared code is compiled)
#   scripts/quick-test.sh --linux   the whole Linux suite: unit, binaries,
#                                   hosts and system tests, without the
#                                   Windows and sanitizer legs (minutes)
#   scripts/quick-test.sh -R NAME   one test, or those whose name matches
#                                   the regular expression (builds what the
#                                   Linux suite needs)
#
# Any other arguments go to ctest, e.g. `-L hosts` for one label.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null

# Some tests open real windows: the suite runs on a private X server.
. scripts/virtual-display.sh
run() {
    run_with_virtual_display \
        ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600 "$@"
}

case "${1:-}" in
    "")
        cmake --build build --parallel "$jobs" --target SnarlixUnitTests SnarlixConcurrencyTests
        # The unit programs alone: -L unit also needs no other target built.
        run -L unit
        ;;
    --linux)
        shift
        cmake --build build --parallel "$jobs"
        run "$@"
        ;;
    *)
        cmake --build build --parallel "$jobs"
        run "$@"
        ;;
esac
