#!/usr/bin/env bash
# Takes a screenshot of the Standalone's real window (scripts/screenshot.sh)
# and compares the editor's area in it
#  - with the editor rendered in-process at the same state (a fresh
#    instance on an empty account): the window shows what the editor paints;
#  - outside the controls' rectangles, with the background artwork alone
#    stretched over the editor: the artwork is there and no control lies
#    where the design has bare background.
# A missing background, a control out of place or another picture fails;
# the few pixels that anti-aliasing may shade differently do not.
#
#   screenshot_test.sh SCREENSHOT_SCRIPT SNAPSHOT_TOOL [background-only] [--picture=PNG] [--list=mode|presets]
#
# background-only leaves out the first comparison: the Windows build under
# Wine draws its text with another font engine than the Linux snapshot
# tool, so only the artwork around the controls can match pixel for pixel.
# --picture holds a committed picture of the window (the README's) to the
# fresh capture: a picture that no longer shows the window fails.
# --list captures the window with that drop-down's list open instead
# (scripts/screenshot.sh WINDOW.png mode|presets) and only holds the
# picture to it: the open list covers part of the editor.
set -euo pipefail

script="$1"
snapshot="$2"
only_background=0
picture=""
open_list=""
for option in "${@:3}"; do
    case "$option" in
        background-only) only_background=1 ;;
        --picture=*) picture="${option#--picture=}" ;;
        --list=mode | --list=presets) open_list="${option#--list=}" ;;
        *)
            echo "screenshot test: unknown option $option" >&2
            exit 2
            ;;
    esac
done
if [ ! -x "$snapshot" ]; then
    echo "screenshot test: no snapshot tool at $snapshot (build the Linux suite first)" >&2
    exit 1
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

editor_w=400
editor_h=650
# At most this many editor pixels may differ by more than the fuzz (both
# pictures come from the same software renderer, so only edge shading may).
max_differing=60
fuzz="3%"

"$script" "$scratch/window.png" $open_list

read -r width height < <(identify -format '%w %h\n' "$scratch/window.png")
echo "screenshot test: window ${width} x ${height}"

# Keeps the pictures of a failed comparison for a look, in a folder of
# this run's own (the Linux and the Windows window fail in the same run).
fail() {
    local keep="${SNARLIX_SCREENSHOT_KEEP:-}"
    if [ -n "$keep" ]; then
        mkdir -p "$keep"
    else
        keep=$(mktemp -d "${TMPDIR:-/tmp}/snarlix-screenshot-failure.XXXXXX")
    fi
    cp "$scratch/window.png" "$keep/window.png"
    [ -f "$scratch/area.png" ] && cp "$scratch/area.png" "$keep/window-editor.png"
    cp "$2" "$keep/expected.png"
    compare -fuzz "$fuzz" "$3" "$4" "$keep/difference.png" 2>/dev/null || true
    echo "screenshot test: $1; pictures in $keep" >&2
    exit 1
}

# Holds the committed picture to the fresh capture.
check_picture() {
    read -r picture_w picture_h < <(identify -format '%w %h\n' "$picture")
    if [ "$picture_w $picture_h" != "$width $height" ]; then
        fail "$picture is ${picture_w} x ${picture_h}, the window ${width} x ${height}: retake it" \
            "$picture" "$scratch/window.png" "$picture"
    fi
    differing=$(compare -metric AE -fuzz "$fuzz" "$scratch/window.png" "$picture" null: 2>&1 || true)
    differing=${differing%% *}
    echo "screenshot test: ${differing} pixels of $picture differ from the fresh capture by more than ${fuzz}"
    if [ "${differing%.*}" -gt "$max_differing" ]; then
        fail "$picture no longer shows the window: retake it" "$picture" "$scratch/window.png" "$picture"
    fi
}

if [ -n "$open_list" ]; then
    if [ -z "$picture" ]; then
        echo "screenshot test: --list needs --picture" >&2
        exit 2
    fi
    check_picture
    exit 0
fi

# The reference: the editor painted by itself, on a scratch account.
mkdir -p "$scratch/home"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    XDG_CACHE_HOME="$scratch/home/.cache" "$snapshot" "$scratch/reference.png" "$scratch/artwork.png"

if [ "$width" -lt "$editor_w" ] || [ "$height" -lt "$editor_h" ]; then
    echo "screenshot test: the window is smaller than the ${editor_w} x ${editor_h} editor" >&2
    exit 1
fi

# The editor fills the window's width inside its frame and sits at the
# bottom, below the title bar and the Standalone's notice; look around that
# place for the best match.
frame=$(((width - editor_w) / 2))
best=""
best_at=""
for dy in -2 -1 0 1 2; do
    for dx in -1 0 1; do
        x=$((frame + dx))
        y=$((height - editor_h - frame + dy))
        if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + editor_w)) -gt "$width" ] || [ $((y + editor_h)) -gt "$height" ]; then
            continue
        fi
        convert "$scratch/window.png" -crop "${editor_w}x${editor_h}+${x}+${y}" +repage "$scratch/area.png"
        differing=$(compare -metric AE -fuzz "$fuzz" "$scratch/area.png" "$scratch/reference.png" null: 2>&1 || true)
        differing=${differing%% *}
        if [ -z "$best" ] || [ "${differing%.*}" -lt "${best%.*}" ]; then
            best="$differing"
            best_at="+${x}+${y}"
        fi
    done
done

convert "$scratch/window.png" -crop "${editor_w}x${editor_h}${best_at}" +repage "$scratch/area.png"

echo "screenshot test: editor at ${best_at}, ${best} of $((editor_w * editor_h)) pixels differ from the in-process render by more than ${fuzz}"
if [ "$only_background" = 0 ] && [ "${best%.*}" -gt "$max_differing" ]; then
    fail "the window does not show the editor as it renders" "$scratch/reference.png" \
        "$scratch/area.png" "$scratch/reference.png"
fi

# The controls' rectangles in the 400 x 650 editor (x, y, width, height):
# preset bar, mode selector, oscilloscope, faders, knobs, bypass switch,
# version label. Everything else is background.
controls=(
    "0,0 399,64" "66,75 331,99" "66,105 331,129" "5,145 64,579" "335,145 394,579"
    "95,385 153,463" "246,385 304,463" "163,450 237,524" "0,630 99,649"
)
draw=()
for r in "${controls[@]}"; do
    draw+=(-draw "rectangle ${r}")
done
convert "$scratch/area.png" -fill magenta "${draw[@]}" "$scratch/area-background.png"
convert "$scratch/artwork.png" -fill magenta "${draw[@]}" "$scratch/artwork-background.png"
differing=$(compare -metric AE -fuzz "$fuzz" "$scratch/area-background.png" "$scratch/artwork-background.png" null: 2>&1 || true)
differing=${differing%% *}
echo "screenshot test: ${differing} background pixels differ from the artwork by more than ${fuzz}"
if [ "${differing%.*}" -gt "$max_differing" ]; then
    fail "the window's background is not the artwork, or a control lies outside its place" \
        "$scratch/artwork.png" "$scratch/area-background.png" "$scratch/artwork-background.png"
fi

if [ -n "$picture" ]; then
    check_picture
fi
