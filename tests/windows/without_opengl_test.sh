#!/usr/bin/env bash
# The Windows build under Wine on an X server without OpenGL, where Wine's
# DXGI has no factory to give and so no display reports its vertical
# blank: a desktop window still comes up and shows every repaint (the
# suite's WindowsWindow test), and the Standalone opens its window with the
# editor (screenshot_test.sh).
#
#   without_opengl_test.sh WINE_RUN TESTS_EXE SCREENSHOT_TEST SCREENSHOT_SCRIPT SNAPSHOT_TOOL
#   (SNARLIX_STANDALONE names the Standalone's launcher)
set -euo pipefail

wine_run="$1" tests_exe="$2" screenshot_test="$3" screenshot_script="$4" snapshot_tool="$5"
scratch="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export VIRTUAL_DISPLAY_OPTIONS="-extension GLX"
. "$(dirname "$0")/../../scripts/virtual-display.sh"
started=0
start_virtual_display "$scratch" && started=1
xvfb_pid=$VIRTUAL_DISPLAY_PID
[ "$started" = 1 ] || { echo "without OpenGL: Xvfb did not start" >&2; exit 1; }
if xdpyinfo -display "$VIRTUAL_DISPLAY" | grep -q GLX; then
    echo "without OpenGL: the X server still offers GLX" >&2
    exit 1
fi

echo "without OpenGL: a desktop window on $VIRTUAL_DISPLAY"
DISPLAY="$VIRTUAL_DISPLAY" "$wine_run" "$tests_exe" --gtest_filter='WindowsWindow.*'

echo "without OpenGL: the Standalone's window"
bash "$screenshot_test" "$screenshot_script" "$snapshot_tool" background-only
