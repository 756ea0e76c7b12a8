#!/usr/bin/env bash
# Renders the pictures in docs/: each mode's transfer curve (output against
# input over -2..2) at a few TONE/POWER settings, and the demo clip before
# and after the plug-in. Everything runs through the built snarlix-render.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh python3-matplotlib
scripts/build.sh >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The renderer's processor creates its preset folder: keep it out of $HOME.
. scripts/scratch-home.sh
scratch_home "$scratch/home"
mkdir -p docs

render=build/tools/snarlix-render
python=/usr/bin/python3 # Debian's, which has matplotlib

"$python" scripts/plots.py ramp "$scratch/ramp.wav"
for mode in crunch potato hiss; do
    for setting in "1 1" "1.5 1.5" "2 2"; do
        read -r tone power <<<"$setting"
        "$render" --mode "$mode" --tone "$tone" --power "$power" \
            "$scratch/ramp.wav" "$scratch/$mode-$tone-$power.wav"
    done
done

python3 scripts/make-demo-clip.py "$scratch/demo-clip.wav"
"$render" "$scratch/demo-clip.wav" "$scratch/demo-snarlix.wav"

"$python" scripts/plots.py pictures "$scratch" docs
echo "plots: wrote $(ls docs/*.png | tr '\n' ' ')"
