#!/usr/bin/env bash
# Takes a screenshot of the Standalone build's window under a private
# virtual display and writes it to docs/screenshot.png (or to the path
# given as the first argument). Builds nothing: run scripts/build.sh first.
#
#   scripts/screenshot.sh [OUT.png [mode|presets]]
#
# With "mode" or "presets" the picture shows that drop-down's list opened
# by a click (for "presets", the factory presets and one preset with a long
# name in the folder).
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-docs/screenshot.png}"
open_list="${2:-}"
case "$open_list" in
    "" | mode | presets) ;;
    *)
        echo "screenshot: the list to open is mode or presets, not '$open_list'" >&2
        exit 2
        ;;
esac
app="${SNARLIX_STANDALONE:-build/Snarlix_artefacts/Release/Standalone/Snarlix}"

if [ ! -x "$app" ]; then
    echo "screenshot: $app is missing; build first (scripts/build.sh)" >&2
    exit 1
fi
# A private X server, X input and ImageMagick, and the font the pictures
# are drawn with.
scripts/deps.sh xvfb xauth xdotool imagemagick fonts-dejavu-core >/dev/null

scratch="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# The app writes its settings and the preset folder under these.
. scripts/scratch-home.sh
scratch_home "$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [ "$open_list" = presets ]; then
    # What a first start lists, the factory presets, and one of the
    # user's with a name longer than the list has room for.
    presets="$HOME/Documents/Quorvella/Snarlix"
    mkdir -p "$presets"
    cp Resources/presets/*.fxp "$presets/"
    name="A preset with a name far longer than the preset bar has room for"
    cat >"$presets/$name.fxp" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<Parameters presetName="$name" version="1.1">
  <PARAM id="TONE" value="1.3"/>
  <PARAM id="POWER" value="1.2"/>
  <PARAM id="IN" value="1.0"/>
  <PARAM id="OUT" value="1.0"/>
  <PARAM id="BYPASS" value="0.0"/>
  <PARAM id="MODE" value="0"/>
</Parameters>
XML
fi

echo "screenshot: starting a virtual display"
. scripts/virtual-display.sh
started=0
start_virtual_display "$scratch" 800x900x24 && started=1
xvfb_pid=$VIRTUAL_DISPLAY_PID
if [ "$started" = 0 ]; then
    echo "screenshot: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY="$VIRTUAL_DISPLAY"

echo "screenshot: starting $app on $DISPLAY"
"$app" </dev/null >"$scratch/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^Snarlix' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "screenshot: the app exited early; its output:" >&2
        cat "$scratch/app.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "screenshot: no Snarlix window appeared" >&2
    exit 1
fi

# Let the first frames (artwork, oscilloscope) paint.
sleep 2

if [ -n "$open_list" ]; then
    # The editor sits at the bottom of the window, inside a thin frame;
    # click the middle of the drop-down (editor coordinates).
    read -r win_w win_h < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    frame=$(((win_w - 400) / 2))
    top=$((win_h - 650 - frame))
    if [ "$open_list" = mode ]; then
        at_x=200 at_y=87 # the mode selector, 66, 75, 266 x 25
    else
        at_x=200 at_y=32 # the preset drop-down in the preset bar
    fi
    xdotool mousemove --window "$window" $((frame + at_x)) $((top + at_y)) click 1
    sleep 1
fi
mkdir -p "$(dirname "$out")"
import -window "$window" "png:$out"
echo "screenshot: wrote $out ($(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'))"
