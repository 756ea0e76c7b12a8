#!/usr/bin/env bash
# The built Standalone as a user meets it from a terminal and on a desktop:
#   - --help and --version print and exit 0, without a display and with one
#     (where they open no window); a wrong command line and a missing or
#     unreachable display each give one line on stderr and a non-zero exit,
#     at once;
#   - under a window manager (openbox, and i3 as a tiling one, each on a
#     private X server) the window advertises a fixed size (WM_NORMAL_HINTS
#     minimum = maximum = its size) and gets it, and after a request to
#     resize it to 600 x 1000 the editor looks as before, pixel for pixel
#     (openbox refuses the request; i3 grants it to a floating window);
#   - under i3, tiling the window and floating it again gives back the
#     fixed window, its size hints still at the fixed size (not the tiled
#     one).
# HOME and the XDG folders are a scratch directory.
#
#   standalone_window_test.sh VERSION   (SNARLIX_STANDALONE names the app)
set -euo pipefail

app="${SNARLIX_STANDALONE:?SNARLIX_STANDALONE names the built Standalone}"
version="$1"
for tool in Xvfb openbox i3 i3-msg xdotool xprop xwininfo import compare convert timeout; do
    command -v "$tool" >/dev/null || { echo "standalone test: $tool is missing; run scripts/deps.sh --test" >&2; exit 1; }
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
scratch_home "$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
# No JACK server is started for the app: with none running, JUCE lists JACK
# and moves on instead of waiting for a server to come up.
export JACK_NO_START_SERVER=1
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

failures=0
fail() {
    echo "standalone test: FAIL $*" >&2
    failures=$((failures + 1))
}

# Runs the app with a watchdog (a program that opened its window instead
# would never return) and checks its exit status, stdout and stderr.
#   expect NAME STATUS STDOUT_REGEX STDERR_REGEX [ENV=VALUE...] -- ARGS...
expect() {
    local name="$1" status="$2" out_re="$3" err_re="$4"
    shift 4
    local env=()
    while [ "$1" != -- ]; do
        env+=("$1")
        shift
    done
    shift
    local got=0
    env "${env[@]}" timeout 20 "$app" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || got=$?
    if [ "$got" != "$status" ]; then
        fail "$name: exit status $got, not $status"
    elif { [ -n "$out_re" ] && ! grep -Eq "$out_re" "$scratch/out"; } || { [ -z "$out_re" ] && [ -s "$scratch/out" ]; }; then
        fail "$name: stdout is not /$out_re/: $(head -c 300 "$scratch/out")"
    elif [ -z "$err_re" ] && [ -s "$scratch/err" ]; then
        fail "$name: wrote to stderr: $(head -c 300 "$scratch/err")"
    elif [ -n "$err_re" ] && { [ "$(wc -l <"$scratch/err")" != 1 ] || ! grep -Eq "$err_re" "$scratch/err"; }; then
        fail "$name: stderr is not one line /$err_re/: $(head -c 300 "$scratch/err")"
    else
        echo "standalone test: ok   $name"
    fi
}

no_display=(-u DISPLAY)
expect "--help without a display" 0 '^Usage: snarlix ' '' "${no_display[@]}" -- --help
expect "-h without a display" 0 '^Usage: snarlix ' '' "${no_display[@]}" -- -h
expect "--version without a display" 0 "^snarlix ${version//./\\.}\$" '' "${no_display[@]}" -- --version
expect "an unknown option" 2 '' "^snarlix: unknown option '--bogus'" "${no_display[@]}" -- --bogus
expect "a file argument" 2 '' "^snarlix: .*'song\\.wav'" "${no_display[@]}" -- song.wav
expect "--help with more after it" 2 '' '^snarlix: --help ' "${no_display[@]}" -- --help extra
expect "no DISPLAY" 1 '' '^snarlix: .*DISPLAY is not set' "${no_display[@]}" --
expect "an unreachable display" 1 '' "^snarlix: cannot open the X display ':9999'" DISPLAY=:9999 --

# A private X server, for the answers that must open nothing on it.
. "$(dirname "$0")/../../scripts/virtual-display.sh"
started=0
start_virtual_display "$scratch" && started=1
pids+=("$VIRTUAL_DISPLAY_PID")
[ "$started" = 1 ] || { echo "standalone test: Xvfb did not start" >&2; exit 1; }
export DISPLAY="$VIRTUAL_DISPLAY"

expect "--help with a display" 0 '^Usage: snarlix ' '' -- --help
expect "--version with a display" 0 "^snarlix ${version//./\\.}\$" '' -- --version
if [ -n "$(xdotool search --name '^Snarlix' 2>/dev/null)" ]; then
    fail "--help or --version opened a window"
else
    echo "standalone test: ok   --help and --version opened no window"
fi

# Under a window manager on a fresh display each: openbox keeps a window
# within its size hints; i3, a tiling one, floats a window of fixed size
# instead of tiling it, but grants a floating window a resize it is asked
# for, so there the window grows and the editor must stay as it was.
#   under_window_manager NAME KEEPS_SIZE COMMAND...
under_window_manager() {
    local wm="$1" keeps_size="$2"
    shift 2
    local dir="$scratch/$wm"
    mkdir -p "$dir"
    local started=0
    start_virtual_display "$dir" && started=1
    local xvfb_pid=$VIRTUAL_DISPLAY_PID
    pids+=("$xvfb_pid")
    [ "$started" = 1 ] || { fail "$wm: Xvfb did not start"; return; }
    local DISPLAY="$VIRTUAL_DISPLAY"
    export DISPLAY

    "$@" >"$dir/wm.log" 2>&1 &
    local wm_pid=$!
    pids+=("$wm_pid")
    # A window manager that is still starting holds back every window's map
    # request: the app starts once it has announced itself.
    local wm_up=0
    for _ in $(seq 600); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            wm_up=1
            break
        fi
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$wm_up" != 1 ]; then
        fail "$wm did not start within 60 s: $(cat "$dir/wm.log")"
        return
    fi

    "$app" </dev/null >"$dir/app.log" 2>&1 &
    local app_pid=$!
    pids+=("$app_pid")
    local window="" started_at=$SECONDS
    for _ in $(seq 600); do
        window="$(xdotool search --onlyvisible --name '^Snarlix$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        local state="still running"
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$app_pid" 2>/dev/null || status=$?
            state="exited with status $status"
        fi
        fail "$wm: no Snarlix window appeared in $((SECONDS - started_at)) s (the app $state); windows on the display:
$(xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 20)
app output: $(cat "$dir/app.log")"
        return
    fi
    # Let the window manager place it and the first frames paint.
    sleep 2

    local before hints minimum maximum after
    before="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
    hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
    minimum="$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")"
    maximum="$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")"
    echo "standalone test: $wm: window $before, minimum ${minimum:-none}, maximum ${maximum:-none}"
    if [ -z "$minimum" ] || [ "$minimum" != "$maximum" ]; then
        fail "$wm: WM_NORMAL_HINTS do not fix the window's size: $hints"
        return
    fi
    if [ "$before" != "$minimum" ]; then
        fail "$wm: the window manager made the window $before, not its fixed size $minimum"
        return
    fi
    local width height
    read -r width height <<<"${before/x/ }"
    if [ "$width" -lt 400 ] || [ "$height" -lt 650 ]; then
        fail "$wm: the window $before cannot hold the 400 x 650 editor"
        return
    fi

    import -window "$window" "png:$dir/before.png"
    xdotool windowsize "$window" 600 1000
    sleep 1
    after="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
    import -window "$window" "png:$dir/after.png"
    echo "standalone test: $wm: asked for 600x1000, the window is $after"
    if [ "$keeps_size" = yes ] && [ "$after" != "$before" ]; then
        fail "$wm: a resize to 600 x 1000 made the window $after"
    fi

    # The editor fills the window's width inside its frame and sits at the
    # bottom of the window's fixed size; it must look the same afterwards.
    local frame=$(((width - 400) / 2))
    local editor="400x650+${frame}+$((height - 650 - frame))"
    convert "$dir/before.png" -crop "$editor" +repage "$dir/editor-before.png"
    convert "$dir/after.png" -crop "$editor" +repage "$dir/editor-after.png"
    local differing
    differing=$(compare -metric AE -fuzz 3% "$dir/editor-before.png" "$dir/editor-after.png" null: 2>&1 || true)
    differing=${differing%% *}
    echo "standalone test: $wm: ${differing} editor pixels differ after the resize request"
    if ! [ "${differing%.*}" -le 60 ] 2>/dev/null; then
        fail "$wm: the editor's picture changed after the resize request"
    else
        echo "standalone test: ok   $wm: fixed size, the editor whole after a resize request"
    fi
    if [ "$wm" = i3 ]; then
        # Tiled: i3 gives the window the whole screen, whatever its hints.
        xdotool windowsize "$window" "$width" "$height"
        sleep 0.5
        # Each step is waited for (up to 10 s) rather than slept through.
        local tiled floated
        i3-msg "[id=$window] floating disable" >/dev/null
        for _ in $(seq 100); do
            tiled="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
            [ "$tiled" != "$before" ] && break
            sleep 0.1
        done
        i3-msg "[id=$window] floating enable" >/dev/null
        for _ in $(seq 100); do
            floated="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
            [ "$floated" = "$before" ] && break
            sleep 0.1
        done
        # The hints the window writes after it was placed.
        sleep 0.3
        hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
        minimum="$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")"
        maximum="$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")"
        echo "standalone test: i3: tiled $tiled, floating again $floated, minimum ${minimum:-none}, maximum ${maximum:-none}"
        if [ "$floated" != "$before" ] || [ "$minimum" != "$before" ] || [ "$maximum" != "$before" ]; then
            fail "i3: tiled ($tiled) and floating again, the window is $floated with hints $minimum to $maximum, not the fixed $before"
        else
            echo "standalone test: ok   i3: tiled and floating again gives back the fixed $before window"
        fi
    fi
    kill "$app_pid" "$wm_pid" "$xvfb_pid" 2>/dev/null || true
}

printf 'font pango:DejaVu Sans 8\n' >"$scratch/i3.conf"
under_window_manager openbox yes openbox --sm-disable
under_window_manager i3 no i3 -c "$scratch/i3.conf"

if [ "$failures" -ne 0 ]; then
    echo "standalone test: $failures check(s) failed" >&2
    exit 1
fi
