#!/usr/bin/env bash
# Renders the pictures in docs/: each mode's transfer curve (output against
# input over -2..2) at a few TONE/POWER settings, the demo clip before and
# after the plug-in, each mode's spectrum of a sine at a low and a high
# note and drive, the loudness of a strummed-chords clip at a plugged-in
# guitar's level against POWER, the factory presets' loudness against
# bypass at each input level (scripts/preset-loudness.py) and their
# spectra of an E6 sine. Everything runs through the built snarlix-render
# (and is measured with snarlix-loudness).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh python3-matplotlib
scripts/build.sh snarlix-render snarlix-loudness >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The renderer's processor creates its preset folder: keep it out of $HOME.
. scripts/scratch-home.sh
scratch_home "$scratch/home"
mkdir -p docs

render=build/tools/snarlix-render
loudness=build/tests/snarlix-loudness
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

# The spectra: the notes and drives that plots.py draws.
for hz in 110 1320; do
    "$python" scripts/plots.py sine "$hz" "$scratch/sine-$hz.wav"
    for mode in crunch potato hiss; do
        for drive in "1 1 1" "2 2 1" "2 2 2"; do
            read -r tone power gain <<<"$drive"
            "$render" --mode "$mode" --tone "$tone" --power "$power" --in "$gain" \
                "$scratch/sine-$hz.wav" "$scratch/sine-$mode-$hz-$tone-$power-$gain.wav"
        done
    done
done

# Loudness against POWER, at TONE 1 and 2.
python3 scripts/make-demo-clip.py --kind chords "$scratch/clip.wav"
"$render" --bypass "$scratch/clip.wav" "$scratch/clip-bypass.wav"
for mode in crunch potato hiss; do
    for tone in 1 2; do
        for power in 1.0 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2.0; do
            "$render" --mode "$mode" --tone "$tone" --power "$power" \
                "$scratch/clip.wav" "$scratch/clip-$mode-$tone-$power.wav"
        done
    done
done
"$loudness" "$scratch"/clip-*.wav >"$scratch/loudness.txt"

# The factory presets, by name from the preset folder the renderer makes.
python3 scripts/preset-loudness.py --tsv "$render" "$loudness" >"$scratch/presets.tsv"
"$python" scripts/plots.py sine 1320 "$scratch/sine-e6-preset.wav" -10
: >"$scratch/preset-names.txt"
index=0
while IFS= read -r name; do
    printf '%s\n' "$name" >>"$scratch/preset-names.txt"
    "$render" --preset "$name" "$scratch/sine-e6-preset.wav" "$scratch/preset-e6-$index.wav"
    index=$((index + 1))
done < <(cd Resources/presets && ls *.fxp | sed 's/\.fxp$//' | LC_ALL=C sort -f)

written=$("$python" scripts/plots.py pictures "$scratch" docs)
echo "plots: wrote $(echo "$written" | tr '\n' ' ')"
