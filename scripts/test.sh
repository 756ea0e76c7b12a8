#!/usr/bin/env bash
# The test command: installs what the build needs, builds, and runs the
# whole suite through ctest, then the Windows delivery under Wine and the
# suite again under the sanitizers. Fails on any failure. Each leg prints
# its wall time and the CPU seconds it took (user + system, children
# included), so what the command costs is read off its own output.
#
#   SNARLIX_WINDOWS=0     leaves out the Windows build and suite
#   SNARLIX_SANITIZERS=0  leaves out the sanitizer builds and runs
#   scripts/quick-test.sh is the quick lane for day-to-day work.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

leg() { # name command...
    local name=$1
    shift
    local TIMEFORMAT="test: leg '$name' took %0R s wall, %0U s user + %0S s system CPU"
    time "$@"
}

scripts/deps.sh --test
leg format scripts/check-format.sh
leg build scripts/build.sh

echo "test: running the suite"
# Some tests open real windows: give them a virtual display.
. scripts/virtual-display.sh
leg suite run_with_virtual_display \
    ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs" --timeout 600

# The Windows delivery, cross-built with MinGW-w64 into build-windows/ and
# tested under Wine (scripts/build-windows.sh).
if [ "${SNARLIX_WINDOWS:-1}" != 0 ]; then
    leg windows-build scripts/build-windows.sh
    echo "test: running the Windows suite under Wine"
    leg windows-suite run_with_virtual_display \
        ctest --test-dir build-windows --output-on-failure --parallel "$jobs" --timeout 600
fi

# The same suite again under ASan + UBSan, and the concurrency tests under
# TSan (scripts/sanitize.sh), Debug builds with JUCE's assertions fatal.
if [ "${SNARLIX_SANITIZERS:-1}" != 0 ]; then
    leg asan scripts/sanitize.sh address
    leg tsan scripts/sanitize.sh thread
fi
