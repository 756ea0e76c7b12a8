#!/usr/bin/env bash
# Runs scripts/screenshot.sh into a scratch file and checks that it holds a
# picture of the whole editor window (at least 400 x 650, not blank).
set -euo pipefail

script="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

"$script" "$scratch/window.png"

read -r width height mean < <(identify -format '%w %h %[fx:mean]\n' "$scratch/window.png")
echo "screenshot test: ${width} x ${height}, mean brightness ${mean}"
if [ "$width" -lt 400 ] || [ "$height" -lt 650 ]; then
    echo "screenshot test: the window is smaller than the 400 x 650 editor" >&2
    exit 1
fi
if ! awk -v m="$mean" 'BEGIN { exit !(m > 0.1) }'; then
    echo "screenshot test: the window is blank" >&2
    exit 1
fi
