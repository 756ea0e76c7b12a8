#!/usr/bin/env bash
# The built Standalone keeps its settings however it ends short of SIGKILL.
# On a private X server (Xvfb) the app is started, a preset is chosen with
# a real click on " >" in its window, and the app is ended at once by
# SIGTERM, SIGHUP, SIGINT or its X server going away; the settings file
# (in XDG_CONFIG_HOME, not ~/.config) must then hold that preset, and the
# next start must come back with it. Last, a click followed by SIGKILL
# after two seconds: the settings are written as they change. And the
# window carries an icon (_NET_WM_ICON) for taskbars.
# HOME and the XDG folders are a scratch directory.
#
#   standalone_settings_test.sh   (SNARLIX_STANDALONE names the app)
set -euo pipefail

app="${SNARLIX_STANDALONE:?SNARLIX_STANDALONE names the built Standalone}"
for tool in Xvfb xdotool xprop python3 timeout; do
    command -v "$tool" >/dev/null || { echo "settings test: $tool is missing; run scripts/deps.sh --test" >&2; exit 1; }
done

scratch="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/scratch-home.sh"
. "$(dirname "$0")/../../scripts/virtual-display.sh"
scratch_home "$scratch/home"
# The settings go where XDG_CONFIG_HOME says, wherever that is.
export XDG_CONFIG_HOME="$scratch/elsewhere/config"
settings="$XDG_CONFIG_HOME/Snarlix.settings"
export XDG_RUNTIME_DIR="$scratch/run"
export JACK_NO_START_SERVER=1
# Nothing reaches a sound server of the machine's own session.
unset PULSE_SERVER PIPEWIRE_REMOTE
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

failures=0
fail() {
    echo "settings test: FAIL $*" >&2
    failures=$((failures + 1))
}

# The preset name inside the plug-in state the settings file holds (JUCE's
# binary wrapper around the XML, in base64), or nothing.
saved_preset() {
    [ -f "$settings" ] || return 0
    python3 - "$settings" <<'EOF'
import re, sys, xml.etree.ElementTree as ET
# JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then six bits a
# character from its own table, the lowest bits first.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
root = ET.parse(sys.argv[1]).getroot()
for value in root.iter("VALUE"):
    if value.get("name") == "filterState":
        size, text = value.get("val").split(".", 1)
        bits = sum(table.index(c) << (6 * i) for i, c in enumerate(text))
        data = (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
        found = re.search(rb'presetName="([^"]*)"', data)
        print(found.group(1).decode() if found else "")
EOF
}

app_pid=""
window=""
xvfb_pid=""
# Starts the app on a display of its own and waits for its window.
start_app() {
    local dir="$scratch/$1"
    local started=0
    start_virtual_display "$dir" && started=1
    xvfb_pid=$VIRTUAL_DISPLAY_PID
    pids+=("$xvfb_pid")
    [ "$started" = 1 ] || { fail "$1: Xvfb did not start"; return 1; }
    export DISPLAY="$VIRTUAL_DISPLAY"
    "$app" </dev/null >"$dir/app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    window=""
    for _ in $(seq 600); do
        window="$(xdotool search --onlyvisible --name '^Snarlix$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        fail "$1: no window appeared: $(cat "$dir/app.log")"
        return 1
    fi
    # The first frames paint and the state the app started with is written.
    sleep 1.5
}

# The " >" button of the preset bar, in the window's coordinates: the editor
# sits at the bottom of the window inside a one-pixel frame.
click_next_preset() {
    local geometry width height
    geometry="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
    read -r width height <<<"${geometry/x/ }"
    xdotool mousemove --window "$window" 301 $((height - 650 - 1 + 32)) click 1
}

# Waits up to 20 s for the app to end; its status in ended_status.
wait_for_end() {
    ended_status=""
    for _ in $(seq 200); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            ended_status=0
            wait "$app_pid" 2>/dev/null || ended_status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# One way of ending: choose the next preset, end the app at once, and see
# that the settings file holds the preset the click chose.
#   ends_keeping NAME HOW
ends_keeping() {
    local name="$1" how="$2"
    start_app "$name" || return 0
    local before
    before="$(saved_preset)"
    click_next_preset
    # The click is handled before the app is asked to stop.
    sleep 0.3
    case "$how" in
        display) kill "$xvfb_pid" ;;
        *) kill "-$how" "$app_pid" ;;
    esac
    if ! wait_for_end; then
        fail "$name: the app did not end within 20 s"
        kill -KILL "$app_pid" 2>/dev/null || true
        return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    local after
    after="$(saved_preset)"
    echo "settings test: $name: preset before '$before', after '$after' (exit status $ended_status)"
    if [ -z "$after" ] || [ "$after" = "$before" ]; then
        fail "$name: the preset chosen just before the end was not kept (before '$before', now '$after')"
    else
        echo "settings test: ok   $name keeps the settings"
    fi
}

# The first start writes the factory presets and a settings file.
start_app first || exit 1
if ! xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (128 x 128)'; then
    fail "the window has no 128 x 128 _NET_WM_ICON: $(xprop -id "$window" _NET_WM_ICON | head -c 200)"
else
    echo "settings test: ok   the window has an icon"
fi
kill "$app_pid"
wait_for_end || fail "first start: the app did not end on SIGTERM"
kill "$xvfb_pid" 2>/dev/null || true
[ -f "$settings" ] || fail "no settings file in XDG_CONFIG_HOME ($settings)"
[ ! -e "$HOME/.config/Snarlix.settings" ] || fail "a settings file in ~/.config although XDG_CONFIG_HOME is set"

ends_keeping "SIGTERM" TERM
ends_keeping "SIGHUP" HUP
ends_keeping "SIGINT" INT
ends_keeping "the display going away" display

# The next start comes back with what was kept, and keeps it: the state it
# writes as it runs holds the same preset.
kept="$(saved_preset)"
if start_app "restart"; then
    sleep 1
    now="$(saved_preset)"
    if [ -z "$kept" ] || [ "$now" != "$kept" ]; then
        fail "the next start did not come back with '$kept' (its state holds '$now')"
    else
        echo "settings test: ok   the next start comes back with '$kept'"
    fi

    # SIGKILL leaves no chance: what changed more than a second before is
    # in the file all the same.
    click_next_preset
    sleep 2
    kill -KILL "$app_pid"
    wait_for_end || true
    kill "$xvfb_pid" 2>/dev/null || true
    after="$(saved_preset)"
    if [ -z "$after" ] || [ "$after" = "$kept" ]; then
        fail "SIGKILL two seconds after a change lost it (before '$kept', now '$after')"
    else
        echo "settings test: ok   SIGKILL two seconds after a change keeps it"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "settings test: $failures check(s) failed" >&2
    exit 1
fi
