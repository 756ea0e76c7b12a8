#!/usr/bin/env bash
# The main job: installs what the build needs, builds Release and installs
# the plug-ins where Linux hosts look for them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh

artefacts=build/Snarlix_artefacts/Release
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
mkdir -p "$vst3_dir" "$lv2_dir"

# Replace whole bundles so no stale file of an older build survives.
rm -rf "$vst3_dir/Snarlix.vst3" "$lv2_dir/Snarlix.lv2"
cp -R "$artefacts/VST3/Snarlix.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Snarlix.lv2" "$lv2_dir/"

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Snarlix.vst3"
echo "  LV2         $lv2_dir/Snarlix.lv2"
echo "  Standalone  start it with: $(pwd)/$artefacts/Standalone/Snarlix"

# A first sound: the demo riff through the plug-in at its default settings.
demo_dir=build/demo
mkdir -p "$demo_dir"
python3 scripts/make-demo-clip.py "$demo_dir/demo-clip.wav"
build/tools/snarlix-render "$demo_dir/demo-clip.wav" "$demo_dir/demo-snarlix.wav"
echo "  Demo        $(pwd)/$demo_dir/demo-snarlix.wav (the plug-in's sound of $demo_dir/demo-clip.wav)"
