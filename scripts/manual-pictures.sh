#!/usr/bin/env bash
# Makes docs/window-controls.png, the manual's picture of the window with
# each control numbered, from docs/screenshot.png (scripts/screenshot.sh
# retakes that). The numbers sit beside the controls at the editor's fixed
# layout (Source/Gui/EditorLayout.h), shifted by the title bar and the
# notice above the editor in the screenshot.
#
#   scripts/manual-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh imagemagick fonts-dejavu-core >/dev/null

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# Number, then the badge's centre in the screenshot.
badges=(
    "1 312 42"  # the notice and its Settings... button
    "2 76 14"   # Options
    "3 10 89"   # the preset bar
    "4 52 144"  # the mode drop-down
    "5 52 174"  # the oscilloscope
    "6 52 612"  # IN
    "7 350 612" # OUT
    "8 82 455"  # TONE
    "9 320 455" # POWER
    "10 150 544" # Bypass
    "11 120 697" # the version, a link to the maker's page
)
draw=()
for badge in "${badges[@]}"; do
    read -r number x y <<<"$badge"
    draw+=(-fill '#ffd400' -stroke black -strokewidth 2 -draw "circle $x,$y $((x + 11)),$y")
    draw+=(-stroke none -fill black -pointsize 13 -annotate "+$((x - (${#number} * 4)))+$((y + 5))" "$number")
done
convert docs/screenshot.png -font "$font" "${draw[@]}" docs/window-controls.png
echo "manual-pictures: wrote docs/window-controls.png"
