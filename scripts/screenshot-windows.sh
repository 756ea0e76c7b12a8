#!/usr/bin/env bash
# Takes a screenshot of the Windows Standalone (Snarlix.exe) running under
# Wine on a private virtual display, into docs/screenshot-windows.png (or
# the path given). Builds nothing: run scripts/build-windows.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

wrapper="${SNARLIX_WINDOWS_BUILD_DIR:-build-windows}/tests/windows/wine-standalone.sh"
if [ ! -x "$wrapper" ]; then
    echo "screenshot-windows: $wrapper is missing; build first (scripts/build-windows.sh)" >&2
    exit 1
fi
SNARLIX_STANDALONE="$wrapper" exec scripts/screenshot.sh "${1:-docs/screenshot-windows.png}"
