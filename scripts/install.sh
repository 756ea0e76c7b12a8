#!/usr/bin/env bash
# The main job: installs what the build needs, builds Release and installs
# the plug-ins where Linux hosts look for them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# Only what is installed here, not the tests and benchmarks.
scripts/build.sh Snarlix_VST3 Snarlix_LV2 Snarlix_Standalone snarlix-render

artefacts=build/Snarlix_artefacts/Release
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
mkdir -p "$vst3_dir" "$lv2_dir"

# Replace whole bundles so no stale file of an older build survives.
rm -rf "$vst3_dir/Snarlix.vst3" "$lv2_dir/Snarlix.lv2"
cp -R "$artefacts/VST3/Snarlix.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Snarlix.lv2" "$lv2_dir/"
# The build keeps its symbols for debugging; the installed copies are
# stripped as the package's are.
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$vst3_dir"/Snarlix.vst3/Contents/*/*.so "$lv2_dir"/Snarlix.lv2/*.so

# The Standalone in ~/.local/bin, with a desktop entry and its icons under
# ~/.local/share, so that it appears in the desktop's menu.
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$bin_dir" "$data_dir/applications"
install -m 755 "$artefacts/Standalone/Snarlix" "$bin_dir/snarlix"
strip --remove-section=.comment --remove-section=.note "$bin_dir/snarlix"
sed "s|^Exec=.*|Exec=$bin_dir/snarlix|" packaging/linux/snarlix.desktop >"$data_dir/applications/snarlix.desktop"
for icon in Resources/icons/snarlix-*.png; do
    size="${icon##*-}"
    size="${size%.png}"
    mkdir -p "$data_dir/icons/hicolor/${size}x${size}/apps"
    cp "$icon" "$data_dir/icons/hicolor/${size}x${size}/apps/snarlix.png"
done
# Desktops that keep caches pick the new entry up at once; others look
# for themselves.
if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data_dir/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null && [ -f "$data_dir/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q "$data_dir/icons/hicolor" || true
fi

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Snarlix.vst3"
echo "  LV2         $lv2_dir/Snarlix.lv2"
echo "  Standalone  $bin_dir/snarlix (in the desktop's menu as Snarlix: $data_dir/applications/snarlix.desktop)"

# A first sound: the demo riff through the plug-in at its default settings.
demo_dir=build/demo
mkdir -p "$demo_dir"
python3 scripts/make-demo-clip.py "$demo_dir/demo-clip.wav"
build/tools/snarlix-render "$demo_dir/demo-clip.wav" "$demo_dir/demo-snarlix.wav"
echo "  Demo        $(pwd)/$demo_dir/demo-snarlix.wav (the plug-in's sound of $demo_dir/demo-clip.wav)"
