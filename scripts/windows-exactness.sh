#!/usr/bin/env bash
# Measures how far the Windows build's output is from the Linux build's on
# the same input (BENCHMARKS.md, "Windows against Linux"). Builds nothing:
# run scripts/build.sh and scripts/build-windows.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=build/tools/snarlix-render
windows=${SNARLIX_WINDOWS_BUILD_DIR:-build-windows}
for f in "$linux" "$windows/tools/snarlix-render.exe" "$windows/tests/windows/wine-run.sh"; do
    [ -e "$f" ] || { echo "windows-exactness: $f is missing; build both deliveries first" >&2; exit 1; }
done
# Both renderers create the preset folder of the account they run as.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. scripts/scratch-home.sh
scratch_home "$scratch"
python3 bench/windows-exactness.py "$linux" "$windows/tools/snarlix-render.exe" "$windows/tests/windows/wine-run.sh"
