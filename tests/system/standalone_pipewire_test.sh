#!/usr/bin/env bash
# The built Standalone on a Debian desktop's audio: a private PipeWire
# session (pipewire, wireplumber, pipewire-pulse, on a D-Bus session of its
# own and a private XDG_RUNTIME_DIR, so it never meets a real one) with a
# null sink "SnarlixOut" as the default output, and the app on a private X
# server. HOME and the XDG folders are a scratch directory.
#   - ALSA, no input but the sink's monitor (a desktop without a
#     microphone): the app plays into the sink at the server's 48 kHz, and
#     its input is not the monitor of its own output (no feedback howl);
#   - ALSA with a real input (a pipe source fed a tone) and the input
#     unmuted: sound comes out of the sink;
#   - JACK saved, but no JACK server reachable: the app says why, plays
#     through ALSA all the same, prints none of libjack's noise, and the
#     saved JACK setting is still there afterwards;
#   - under pw-jack with JACK saved: the app is a JACK client playing into
#     the sink, and no monitor port feeds its input.
#
#   standalone_pipewire_test.sh   (SNARLIX_STANDALONE names the app)
set -euo pipefail

app="${SNARLIX_STANDALONE:?SNARLIX_STANDALONE names the built Standalone}"
for tool in pipewire wireplumber pipewire-pulse pw-jack pactl pacat parecord jack_lsp dbus-run-session Xvfb xdotool python3 timeout; do
    command -v "$tool" >/dev/null || { echo "pipewire test: $tool is missing; run scripts/deps.sh --test" >&2; exit 1; }
done

# Everything runs inside a D-Bus session of its own (wireplumber needs
# one); the script calls itself there.
if [ -z "${SNARLIX_PIPEWIRE_TEST_INSIDE:-}" ]; then
    export SNARLIX_PIPEWIRE_TEST_INSIDE=1
    exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi

scratch="$(mktemp -d)"
pids=()
cleanup() {
    # The app and the clients first, the servers last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/scratch-home.sh"
. "$(dirname "$0")/../../scripts/virtual-display.sh"
scratch_home "$scratch/home"
export XDG_STATE_HOME="$scratch/home/.local/state"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PIPEWIRE_REMOTE JACK_DEFAULT_SERVER
settings="$XDG_CONFIG_HOME/Snarlix.settings"

failures=0
fail() {
    echo "pipewire test: FAIL $*" >&2
    failures=$((failures + 1))
}
ok() { echo "pipewire test: ok   $*"; }

# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

pipewire >"$scratch/pipewire.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "pipewire test: PipeWire did not start: $(cat "$scratch/pipewire.log")" >&2; exit 1; }
wireplumber >"$scratch/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse >"$scratch/pipewire-pulse.log" 2>&1 &
pids+=($!)
wait_for 20 pactl info || { echo "pipewire test: pipewire-pulse did not answer: $(cat "$scratch/pipewire-pulse.log")" >&2; exit 1; }
pactl load-module module-null-sink sink_name=SnarlixOut >/dev/null
wait_for 20 sh -c 'pactl list short sinks | grep -q SnarlixOut'
pactl set-default-sink SnarlixOut
rate="$(pactl info | sed -n 's/^Default Sample Specification: .* \([0-9]*\)Hz$/\1/p')"
echo "pipewire test: PipeWire runs at ${rate} Hz"

start_virtual_display "$scratch/x" || { echo "pipewire test: Xvfb did not start" >&2; exit 1; }
pids+=("$VIRTUAL_DISPLAY_PID")
export DISPLAY="$VIRTUAL_DISPLAY"

# The app with a settings file of its own:
#   run_app NAME SETTINGS_XML [pw-jack]
app_pid=""
run_app() {
    local name="$1" xml="$2" wrapper="${3:-}"
    mkdir -p "$XDG_CONFIG_HOME"
    if [ -n "$xml" ]; then
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>%s</PROPERTIES>\n' "$xml" >"$settings"
    else
        rm -f "$settings"
    fi
    $wrapper "$app" </dev/null >"$scratch/$name.out" 2>"$scratch/$name.err" &
    app_pid=$!
    pids+=("$app_pid")
    if ! wait_for 60 sh -c "xdotool search --onlyvisible --name '^Snarlix\$' | grep -q ."; then
        fail "$name: no window: $(cat "$scratch/$name.err")"
        return 1
    fi
}
stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    wait_for 20 sh -c "! xdotool search --name '^Snarlix\$' | grep -q ." || true
}

# The app's playback stream into the sink, once it is there.
app_stream() { pactl list sink-inputs | grep -A40 '^Sink Input' | grep -B40 'application.name = "ALSA plug-in \[Snarlix\]"' || true; }
# Lines "PORT" then indented "  CONNECTED" as jack_lsp -c prints them,
# through PipeWire's JACK; what feeds the app's input.
feeds_of_the_app() {
    pw-jack jack_lsp -c 2>/dev/null | awk '/^[^ ]/ { port = $0; next } { sub (/^ +/, ""); print port " -> " $0 }' \
        | grep -E -- '-> (ALSA plug-in \[Snarlix\]:input|Snarlix:in_)' || true
}

jack_saved='<VALUE name="audioSetup"><DEVICESETUP deviceType="JACK"/></VALUE>'

# ALSA with no input but the sink's monitor.
if run_app alsa-monitor ""; then
    if wait_for 30 sh -c 'pactl list sink-inputs | grep -q "ALSA plug-in \[Snarlix\]"'; then
        spec="$(app_stream | sed -n 's/^\s*Sample Specification: //p' | head -n1)"
        echo "pipewire test: the app's stream: $spec"
        [[ "$spec" == *" ${rate}Hz" ]] && ok "ALSA opens at the server's ${rate} Hz" || fail "ALSA: the app plays at '$spec', not at the server's ${rate} Hz"
    else
        fail "ALSA: the app plays nothing into the sink: $(cat "$scratch/alsa-monitor.err")"
    fi
    sleep 1
    feeds="$(feeds_of_the_app)"
    if grep -q 'SnarlixOut.*monitor' <<<"$feeds"; then
        fail "ALSA: the app's input is the monitor of its own output: $feeds"
    else
        ok "ALSA: the input is not the monitor of the app's output"
    fi
    grep -q "default input plays back its own output" "$scratch/alsa-monitor.err" && ok "ALSA: the app says why no input is open" \
        || fail "ALSA: the app did not say why no input is open: $(cat "$scratch/alsa-monitor.err")"
    stop_app
fi

# ALSA with a real input: a source of its own (not a monitor: a remap of a
# second sink's monitor) into which a 440 Hz tone plays, the input
# unmuted; the app's sink must carry sound.
pactl load-module module-null-sink sink_name=SnarlixTone >/dev/null
wait_for 20 sh -c 'pactl list short sources | grep -q SnarlixTone.monitor'
pactl load-module module-remap-source master=SnarlixTone.monitor source_name=SnarlixIn >/dev/null
wait_for 20 sh -c 'pactl list short sources | grep -q "SnarlixIn\s"'
python3 -c '
import math, struct, sys
tone = b"".join(struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * 440 * n / 48000)) for n in range(48000)))
sys.stdout.buffer.write(tone * 60)' >"$scratch/tone.raw"
pacat --playback --device=SnarlixTone --raw --format=s16le --rate=48000 --channels=2 "$scratch/tone.raw" &
pids+=($!)
pactl set-default-source SnarlixIn
if run_app alsa-sound '<VALUE name="shouldMuteInput" val="0"/>'; then
    wait_for 30 sh -c 'pactl list sink-inputs | grep -q "ALSA plug-in \[Snarlix\]"' || true
    sleep 1
    timeout -s INT 4 parecord --latency-msec=100 --device=SnarlixOut.monitor --raw --format=s16le --rate=48000 --channels=2 "$scratch/heard.raw" || true
    level="$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
print(max((abs(s) for s in samples), default=0))' "$scratch/heard.raw")"
    echo "pipewire test: the sink's loudest sample through ALSA: $level of 32767"
    [ "$level" -gt 1000 ] && ok "ALSA: sound comes out" || fail "ALSA: no sound came out of the sink (loudest sample $level)"
    stop_app
fi
pactl set-default-source SnarlixOut.monitor

# JACK saved, but the app started without pw-jack: no server to reach.
if run_app jack-unreachable "$jack_saved"; then
    wait_for 30 sh -c 'pactl list sink-inputs | grep -q "ALSA plug-in \[Snarlix\]"' && ok "JACK unreachable: the app plays through ALSA" \
        || fail "JACK unreachable: the app plays nothing: $(cat "$scratch/jack-unreachable.err")"
    stop_app
    err="$scratch/jack-unreachable.err"
    grep -q "no JACK server is running" "$err" && ok "JACK unreachable: the app says why" || fail "JACK unreachable: the app did not say why: $(cat "$err")"
    grep -qi "cannot connect to server" "$err" && fail "JACK unreachable: libjack's noise on stderr: $(cat "$err")" || ok "JACK unreachable: no libjack noise"
    grep -q 'deviceType="JACK"' "$settings" && ok "JACK unreachable: the saved JACK setting is kept" \
        || fail "JACK unreachable: the saved setting was replaced: $(cat "$settings")"
fi

# Under pw-jack: JACK reachable through PipeWire, every sink offering its
# monitor as the first "input". JUCE's JACK device counts its channels by
# the ports connected, and PipeWire connects them a moment after the
# device started: in a build with JUCE's assertions fatal, JUCE's player
# then asserts on a layout of no channels (a release build plays on).
if [ "${SNARLIX_FATAL_ASSERTIONS:-0}" = 1 ]; then
    echo "pipewire test: skipped pw-jack: JUCE's JACK device asserts under PipeWire in a build with fatal assertions"
elif run_app pw-jack "$jack_saved" pw-jack; then
    if wait_for 30 sh -c 'pw-jack jack_lsp -c 2>/dev/null | grep -A2 "^Snarlix:out_1" | grep -q SnarlixOut'; then
        ok "pw-jack: the app plays into the sink as a JACK client"
    else
        fail "pw-jack: the app's JACK output is not connected to the sink: $(pw-jack jack_lsp -c 2>&1 | head -40) $(cat "$scratch/pw-jack.err")"
    fi
    feeds="$(feeds_of_the_app)"
    if grep -qi 'monitor' <<<"$feeds"; then
        fail "pw-jack: a monitor port feeds the app's input: $feeds"
    else
        ok "pw-jack: no monitor port feeds the app's input${feeds:+ (fed by: $feeds)}"
    fi
    stop_app
fi

if [ "$failures" -ne 0 ]; then
    echo "pipewire test: $failures check(s) failed" >&2
    exit 1
fi
