#!/usr/bin/env bash
# Saving under an existing name in the built Standalone, with real X input
# (xdotool) on a private X server and JUCE's own save dialog (no zenity or
# kdialog on the app's PATH):
#   - a name typed without ".fxp" asks first; Cancel keeps the old file byte
#     for byte, Replace replaces it;
#   - the dialog lists the presets: picking the listed one and confirming
#     the dialog's own warning replaces it without a second question.
# With the argument "many", the preset folder holds 10,000 presets and the
# dialog is closed at several moments after it opens, with Escape and with
# a typed name and Return: the app lives on, its window answers each time
# (bounded waits), and the preset is written exactly when confirmed.
# HOME and the XDG folders are a scratch directory.
set -euo pipefail

leg="${1:-replace}"

app="${SNARLIX_STANDALONE:?SNARLIX_STANDALONE names the built Standalone}"
for tool in Xvfb xdotool cmp; do
    command -v "$tool" >/dev/null || { echo "save dialog test: $tool is missing; run scripts/deps.sh --test" >&2; exit 1; }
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

fail() {
    echo "save dialog test: $*" >&2
    if [ -n "${SNARLIX_SAVE_TEST_SHOTS:-}" ] && command -v import >/dev/null; then
        import -window root "$SNARLIX_SAVE_TEST_SHOTS/failure.png" || true
    fi
    echo "--- app output ---" >&2
    cat "$scratch/app.log" >&2 || true
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        kill -0 "$app_pid" 2>/dev/null || fail "the app exited"
        sleep 0.05
    done
}

window_named() { # prints the id of the visible window with exactly this name
    local pattern
    pattern="$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|]/\\&/g')"
    xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -n1
}
has_window() { [ -n "$(window_named "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_named "$1")" ]; }
lacks_window() { [ -z "$(window_named "$1")" ]; }
differs() { ! cmp -s "$1" "$2"; }

. "$(dirname "$0")/../../scripts/scratch-home.sh"
scratch_home "$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The preset folder is inside the XDG documents folder, named here rather
# than left to the default.
mkdir -p "$XDG_CONFIG_HOME"
# shellcheck disable=SC2016 # the file holds "$HOME" as written
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
presets="$HOME/Documents/Quorvella/Snarlix"
mkdir -p "$presets"
cat >"$presets/Second.fxp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Parameters presetName="Second" version="1.1"><PARAM id="TONE" value="1.3"/><PARAM id="POWER" value="1.0"/><PARAM id="IN" value="1.0"/><PARAM id="OUT" value="1.0"/><PARAM id="BYPASS" value="0.0"/><PARAM id="MODE" value="0"/></Parameters>
XML
cp "$presets/Second.fxp" "$scratch/original.fxp"

# JUCE shows its own dialog when neither zenity nor kdialog is found; the
# app gets a PATH that holds only `which`.
mkdir -p "$scratch/bin"
ln -s "$(command -v which)" "$scratch/bin/which"

. "$(dirname "$0")/../../scripts/virtual-display.sh"
started=0
start_virtual_display "$scratch" 1024x900x24 && started=1
xvfb_pid=$VIRTUAL_DISPLAY_PID
[ "$started" = 1 ] || { echo "save dialog test: Xvfb did not start" >&2; exit 1; }
export DISPLAY="$VIRTUAL_DISPLAY"

PATH="$scratch/bin" "$app" </dev/null >"$scratch/app.log" 2>&1 &
app_pid=$!
wait_until 60 has_window Snarlix || fail "no Snarlix window appeared"
main="$(window_named Snarlix)"

# The editor fills the bottom 400 x 650 of the window; Save is the first
# fifth of its top row.
click_save() {
    local height
    height="$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: [0-9]*x//p')"
    xdotool mousemove --window "$main" 40 $((height - 650 + 32)) click 1
}

dialog="Please enter the name of the preset to save"
question="Replace preset?"

open_dialog_and_type() { # $1: the name to type
    click_save
    wait_until 20 has_window "$dialog" || fail "the save dialog did not open"
    # Typed without clicking into the file-name box first: the panel gives
    # it the focus as the dialog window takes the keyboard (allow it a few
    # of its 20 ms checks).
    wait_until 20 has_focus "$dialog" || fail "the save dialog never got the keyboard"
    sleep 0.2
    xdotool type --delay 40 "$1"
    xdotool key Return
}

if [ "$leg" = many ]; then
    # One small preset under 10,000 names, written by the shell itself.
    body="$(cat "$scratch/original.fxp")"
    for i in $(seq -w 0 9999); do
        printf '%s\n' "$body" >"$presets/Many $i.fxp"
    done
    count() { find "$presets" -maxdepth 1 -name '*.fxp' | wc -l; }
    before="$(count)"

    for delay in 0 0.3 0.6 1.5; do
        echo "save dialog test: 10,000 presets, Escape ${delay} s after the dialog has the keyboard"
        click_save
        wait_until 20 has_window "$dialog" || fail "the save dialog did not open (Escape after $delay s)"
        wait_until 20 has_focus "$dialog" || fail "the save dialog never got the keyboard (Escape after $delay s)"
        sleep "$delay"
        xdotool key Escape
        wait_until 10 lacks_window "$dialog" || fail "the save dialog did not close on Escape after $delay s"
        [ "$(count)" = "$before" ] || fail "Escape after $delay s wrote a preset"
    done

    for delay in 0 0.6; do
        name="Typed after ${delay/./ point }" # a dot would start an extension
        echo "save dialog test: 10,000 presets, \"$name\" typed and Return"
        click_save
        wait_until 20 has_window "$dialog" || fail "the save dialog did not open ($name)"
        wait_until 20 has_focus "$dialog" || fail "the save dialog never got the keyboard ($name)"
        sleep "$delay"
        xdotool type --delay 20 "$name"
        xdotool key Return
        wait_until 10 lacks_window "$dialog" || fail "the save dialog did not close on Return ($name)"
        wait_until 10 test -s "$presets/$name.fxp" || fail "\"$name\" was not saved"
        grep -q "presetName=\"$name\"" "$presets/$name.fxp" || fail "$name.fxp is not the saved preset"
    done
    [ "$(count)" = $((before + 2)) ] || fail "the folder holds $(count) presets, not $((before + 2))"
    echo "save dialog test: passed (many presets)"
    exit 0
fi

echo "save dialog test: a bare existing name, then Cancel"
open_dialog_and_type Second
wait_until 20 has_window "$question" || fail "no question before replacing Second.fxp"
wait_until 20 has_focus "$question" || fail "the question never got the keyboard"
cmp -s "$scratch/original.fxp" "$presets/Second.fxp" || fail "Second.fxp changed before the answer"
xdotool key Escape
wait_until 20 lacks_window "$question" || fail "the question did not close on Escape"
wait_until 5 lacks_window "$dialog" || fail "the save dialog stayed open"
cmp -s "$scratch/original.fxp" "$presets/Second.fxp" || fail "Cancel did not keep Second.fxp byte for byte"

echo "save dialog test: the same name, then Replace"
open_dialog_and_type Second
wait_until 20 has_window "$question" || fail "no question the second time"
wait_until 20 has_focus "$question" || fail "the question never got the keyboard"
xdotool key Return
wait_until 20 differs "$scratch/original.fxp" "$presets/Second.fxp" || fail "Replace did not replace Second.fxp"
grep -q 'presetName="Second"' "$presets/Second.fxp" || fail "Second.fxp is not the saved preset"
wait_until 5 lacks_window "$question" || fail "the question stayed open"

echo "save dialog test: the listed preset, picked in the dialog"
cp "$scratch/original.fxp" "$presets/Second.fxp"
click_save
wait_until 20 has_window "$dialog" || fail "the save dialog did not open"
wait_until 20 has_focus "$dialog" || fail "the save dialog never got the keyboard"
# The first row of the dialog's file list, the only preset there.
xdotool mousemove --window "$(window_named "$dialog")" 100 95 click 1
xdotool key Return
wait_until 20 has_window "File already exists" || fail "picking the listed Second.fxp gave no overwrite warning (is it listed?)"
wait_until 20 has_focus "File already exists" || fail "the dialog's warning never got the keyboard"
xdotool key Return
wait_until 20 differs "$scratch/original.fxp" "$presets/Second.fxp" || fail "confirming the dialog's warning did not replace Second.fxp"
lacks_window "$question" || fail "the panel asked again after the dialog's own warning"

echo "save dialog test: passed"
