# Sourced by the scripts and shell tests that open real windows: starts a
# private X server (Xvfb) that listens on no network port and picks a free
# display number itself, and waits until it answers.
#
#   start_virtual_display DIR [SCREEN]
#
# SCREEN is WIDTHxHEIGHTxDEPTH (default 1280x1024x24); DIR receives the
# server's log. VIRTUAL_DISPLAY_OPTIONS adds options of Xvfb's own (for
# example "-extension GLX", a display without OpenGL). On success sets VIRTUAL_DISPLAY (":N") and
# VIRTUAL_DISPLAY_PID and returns 0; after 10 s without an answer returns 1.
# The caller exports DISPLAY and stops the server (kill the pid) itself.
start_virtual_display() {
    local dir="$1" screen="${2:-1280x1024x24}"
    mkdir -p "$dir"
    rm -f "$dir/display"
    # The options are split into words on purpose.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp ${VIRTUAL_DISPLAY_OPTIONS:-} 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    VIRTUAL_DISPLAY_PID=$!
    local deadline=$((SECONDS + 10))
    until [ -s "$dir/display" ]; do
        if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$VIRTUAL_DISPLAY_PID" 2>/dev/null; then
            return 1
        fi
        sleep 0.05
    done
    VIRTUAL_DISPLAY=":$(head -n1 "$dir/display")"
}
