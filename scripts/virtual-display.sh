# Sourced by the scripts and shell tests that open real windows: starts a
# private X server (Xvfb) that listens on no network port and picks a free
# display number itself, and waits until it answers. The server takes the
# number as it starts (-displayfd), so runs side by side on one machine
# never meet on a display; xvfb-run -a picks a number before its server
# takes it, and two at once can pick the same.
#
#   start_virtual_display DIR [SCREEN]
#   run_with_virtual_display COMMAND [ARGS...]
#
# SCREEN is WIDTHxHEIGHTxDEPTH (default 1280x1024x24); DIR receives the
# server's log. VIRTUAL_DISPLAY_OPTIONS adds options of Xvfb's own (for
# example "-extension GLX", a display without OpenGL). On success sets VIRTUAL_DISPLAY (":N") and
# VIRTUAL_DISPLAY_PID and returns 0; after 30 s without an answer returns 1.
# The caller exports DISPLAY and stops the server (kill the pid) itself.
#
# run_with_virtual_display runs COMMAND with DISPLAY on a server of its own
# (1280x1024x24, the screen the suite's windows are laid out for), stops
# the server after it, and returns COMMAND's status.
start_virtual_display() {
    local dir="$1" screen="${2:-1280x1024x24}"
    mkdir -p "$dir"
    rm -f "$dir/display"
    # The options are split into words on purpose.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp ${VIRTUAL_DISPLAY_OPTIONS:-} 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    VIRTUAL_DISPLAY_PID=$!
    local deadline=$((SECONDS + 30))
    until [ -s "$dir/display" ]; do
        if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$VIRTUAL_DISPLAY_PID" 2>/dev/null; then
            return 1
        fi
        sleep 0.05
    done
    VIRTUAL_DISPLAY=":$(head -n1 "$dir/display")"
}

run_with_virtual_display() {
    local dir status=0
    dir=$(mktemp -d "${TMPDIR:-/tmp}/snarlix-display.XXXXXX")
    if ! start_virtual_display "$dir"; then
        echo "virtual display: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        rm -rf "$dir"
        return 1
    fi
    DISPLAY="$VIRTUAL_DISPLAY" "$@" || status=$?
    kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
    wait "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
    rm -rf "$dir"
    return "$status"
}
