#!/usr/bin/env bash
# Takes a screenshot of the Standalone build's window under a private
# virtual display and writes it to docs/screenshot.png (or to the path
# given as the first argument). Builds nothing: run scripts/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-docs/screenshot.png}"
app="${SNARLIX_STANDALONE:-build/Snarlix_artefacts/Release/Standalone/Snarlix}"

if [ ! -x "$app" ]; then
    echo "screenshot: $app is missing; build first (scripts/build.sh)" >&2
    exit 1
fi
for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool is missing; run scripts/deps.sh" >&2
        exit 1
    fi
done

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
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "screenshot: starting a virtual display"
Xvfb -displayfd 3 -screen 0 800x900x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "screenshot: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$scratch/display")"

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
mkdir -p "$(dirname "$out")"
import -window "$window" "png:$out"
echo "screenshot: wrote $out ($(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'))"
