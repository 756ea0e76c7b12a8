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
