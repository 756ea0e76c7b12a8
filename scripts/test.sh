#!/usr/bin/env bash
# The test command: installs what the build needs, builds, and runs the
# whole suite through ctest. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh

jobs=$(nproc 2>/dev/null || echo 2)
echo "test: running the suite"
# Some tests open real windows: give them a virtual display.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

# The Windows delivery, cross-built with MinGW-w64 into build-windows/ and
# tested under Wine (scripts/build-windows.sh). SNARLIX_WINDOWS=0 leaves it
# out of a quick local run.
if [ "${SNARLIX_WINDOWS:-1}" != 0 ]; then
    scripts/build-windows.sh
    echo "test: running the Windows suite under Wine"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir build-windows --output-on-failure --parallel "$jobs" --timeout 600
fi

# The same suite again under ASan + UBSan, and the concurrency tests under
# TSan (scripts/sanitize.sh), Debug builds with JUCE's assertions fatal:
# from scratch about 1,250 CPU-seconds (ASan + UBSan 970, TSan 275), some
# 11 minutes more on two cores.
# SNARLIX_SANITIZERS=0 leaves them out of a quick local run.
if [ "${SNARLIX_SANITIZERS:-1}" != 0 ]; then
    scripts/sanitize.sh
fi
