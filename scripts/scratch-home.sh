# Sourced, not run. scratch_home DIR points HOME and the XDG folders into
# DIR (made here), so that nothing a script runs touches the real user's
# folders: the plug-in makes its preset folder under them when it loads.
scratch_home() {
    export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache"
    mkdir -p "$HOME"
}
