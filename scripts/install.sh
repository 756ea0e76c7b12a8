#!/usr/bin/env bash
# The main job: installs what the build needs, builds Release and installs
# the plug-ins, the Standalone and snarlix-render for the current user, where
# Linux hosts, the desktop and the shell look for them.
#
#   scripts/install.sh               install (again: only what changed is rebuilt)
#   scripts/install.sh --verbose     the same, showing the compiler's output
#   scripts/install.sh --uninstall   remove everything the install put under HOME
#
# SNARLIX_PREBUILT=DIR installs the binaries already built in DIR, without
# installing packages or building (the test suite installs its own build
# into a scratch HOME this way).
set -euo pipefail
cd "$(dirname "$0")/.."

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
icon_sizes=(16 24 32 48 64 128 256)

# Everything the install puts under HOME, and nothing else: the uninstall
# removes exactly these.
installed=(
    "$vst3_dir/Snarlix.vst3"
    "$lv2_dir/Snarlix.lv2"
    "$bin_dir/snarlix"
    "$bin_dir/snarlix-render"
    "$data_dir/applications/snarlix.desktop"
    "$data_dir/man/man1/snarlix.1"
    "$data_dir/man/man1/snarlix-render.1"
    "$data_dir/snarlix"
)
for size in "${icon_sizes[@]}"; do
    installed+=("$data_dir/icons/hicolor/${size}x${size}/apps/snarlix.png")
done

# Desktops that keep caches pick a changed entry up at once; others look
# for themselves.
refresh_desktop() {
    if command -v update-desktop-database >/dev/null && [ -d "$data_dir/applications" ]; then
        update-desktop-database -q "$data_dir/applications" || true
    fi
    if command -v gtk-update-icon-cache >/dev/null && [ -f "$data_dir/icons/hicolor/index.theme" ]; then
        gtk-update-icon-cache -q "$data_dir/icons/hicolor" || true
    fi
}

# The folders the install may have made. After an uninstall those left
# empty go, and so does the desktop's MIME cache when no other entry is
# left for it to describe: nothing of ours stays behind but the presets.
made_dirs=("$vst3_dir" "$lv2_dir" "$bin_dir" "$data_dir/applications" "$data_dir/man/man1" "$data_dir/man")
for size in "${icon_sizes[@]}"; do
    made_dirs+=("$data_dir/icons/hicolor/${size}x${size}/apps" "$data_dir/icons/hicolor/${size}x${size}")
done
made_dirs+=("$data_dir/icons/hicolor" "$data_dir/icons" "$data_dir" "$HOME/.local")

uninstall() {
    local removed=0 path dir
    for path in "${installed[@]}"; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            rm -rf "$path"
            echo "removed $path"
            removed=$((removed + 1))
        fi
    done
    refresh_desktop
    if [ -d "$data_dir/applications" ] && ! compgen -G "$data_dir/applications/*.desktop" >/dev/null; then
        rm -f "$data_dir/applications/mimeinfo.cache"
    fi
    if [ -d "$data_dir/icons/hicolor" ] && [ ! -f "$data_dir/icons/hicolor/index.theme" ]; then
        rm -f "$data_dir/icons/hicolor/icon-theme.cache"
    fi
    for dir in "${made_dirs[@]}"; do
        rmdir "$dir" 2>/dev/null || true
    done
    if [ "$removed" -eq 0 ]; then
        echo "uninstall: nothing of Snarlix was installed under $HOME"
    fi
    echo "uninstall: kept your presets in the preset folder (~/Documents/Quorvella/Snarlix)"
    local settings="${XDG_CONFIG_HOME:-$HOME/.config}/Snarlix.settings"
    if [ -e "$settings" ]; then
        echo "uninstall: kept the application's settings (audio devices), $settings;"
        echo "           delete that file too if you do not want them back"
    fi
}

verbose=0
for arg in "$@"; do
    case "$arg" in
        --uninstall)
            uninstall
            exit 0
            ;;
        --verbose) verbose=1 ;;
        *)
            echo "install: unknown option '$arg' (use no option to install, --verbose to see the build, --uninstall to remove)" >&2
            exit 2
            ;;
    esac
done

if [ -n "${SNARLIX_PREBUILT:-}" ]; then
    build="$SNARLIX_PREBUILT"
else
    build=build
    # Only what is installed here, not the tests and benchmarks. Apt's and
    # the compiler's output (JUCE's own warnings among it) go to logs
    # unless asked for; a failure shows the end of its log. (sudo asks for
    # a password on the terminal itself.)
    targets=(Snarlix_VST3 Snarlix_LV2 Snarlix_Standalone snarlix-render)
    if [ "$verbose" -eq 1 ]; then
        scripts/deps.sh
        scripts/build.sh "${targets[@]}"
    else
        mkdir -p build
        if ! scripts/deps.sh >build/install-deps.log 2>&1; then
            tail -n 20 build/install-deps.log >&2
            echo "install: installing the build packages failed; the whole output is in build/install-deps.log" >&2
            exit 1
        fi
        grep -m 2 '^deps: ' build/install-deps.log || true
        log=build/install-build.log
        echo "install: building the plug-ins, the application and the renderer (a few minutes the first time)"
        if ! scripts/build.sh "${targets[@]}" >"$log" 2>&1; then
            tail -n 40 "$log" >&2
            echo "install: the build failed; the whole output is in $log (or run scripts/install.sh --verbose)" >&2
            exit 1
        fi
        echo "install: built (the compiler's output is in $log)"
    fi
fi

artefacts="$build/Snarlix_artefacts/Release"
if [ ! -d "$artefacts" ]; then
    # A sanitizer build names its artefact folder after its build type.
    for dir in "$build"/Snarlix_artefacts/*/; do
        if [ -d "$dir/Standalone" ]; then
            artefacts="${dir%/}"
            break
        fi
    done
fi
mkdir -p "$vst3_dir" "$lv2_dir"

# Replace whole bundles so no stale file of an older build survives.
rm -rf "$vst3_dir/Snarlix.vst3" "$lv2_dir/Snarlix.lv2"
cp -R "$artefacts/VST3/Snarlix.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Snarlix.lv2" "$lv2_dir/"
# The build keeps its symbols for debugging; the installed copies are
# stripped as the package's are.
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$vst3_dir"/Snarlix.vst3/Contents/*/*.so "$lv2_dir"/Snarlix.lv2/*.so

# The Standalone and the renderer in ~/.local/bin, with a desktop entry, the
# icons and the man pages under ~/.local/share, so that the Standalone
# appears in the desktop's menu and both are commands like the package's.
mkdir -p "$bin_dir" "$data_dir/applications" "$data_dir/man/man1"
install -m 755 "$artefacts/Standalone/Snarlix" "$bin_dir/snarlix"
install -m 755 "$build/tools/snarlix-render" "$bin_dir/snarlix-render"
strip --remove-section=.comment --remove-section=.note "$bin_dir/snarlix" "$bin_dir/snarlix-render"
sed "s|^Exec=.*|Exec=$bin_dir/snarlix|" packaging/linux/snarlix.desktop >"$data_dir/applications/snarlix.desktop"
for size in "${icon_sizes[@]}"; do
    mkdir -p "$data_dir/icons/hicolor/${size}x${size}/apps"
    cp "Resources/icons/snarlix-$size.png" "$data_dir/icons/hicolor/${size}x${size}/apps/snarlix.png"
done
# The man pages name the package's folders; these copies name where this
# install put things.
for page in snarlix.1 snarlix-render.1; do
    sed -e "s|/usr/lib/vst3|$vst3_dir|g" -e "s|/usr/lib/lv2|$lv2_dir|g" \
        -e "s|/usr/share/snarlix/presets|$data_dir/snarlix/presets|g" \
        -e "s|/usr/share/doc/snarlix/manual.html|$(pwd)/docs/manual.md|g" \
        "packaging/linux/$page" >"$data_dir/man/man1/$page"
    chmod 644 "$data_dir/man/man1/$page"
done
# The factory presets, for a preset folder that existed before them.
mkdir -p "$data_dir/snarlix/presets"
cp Resources/presets/*.fxp "$data_dir/snarlix/presets/"
refresh_desktop

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Snarlix.vst3"
echo "  LV2         $lv2_dir/Snarlix.lv2"
echo "  Standalone  $bin_dir/snarlix (in the desktop's menu as Snarlix: $data_dir/applications/snarlix.desktop)"
echo "  Renderer    $bin_dir/snarlix-render (snarlix-render --help)"
echo "  Man pages   $data_dir/man/man1/snarlix.1, snarlix-render.1"
echo "  Factory presets  $data_dir/snarlix/presets (a new preset folder gets them by itself)"

# A first sound: the demo riff through the plug-in at its default settings,
# by the renderer just installed.
demo_dir="$build/demo"
mkdir -p "$demo_dir"
python3 scripts/make-demo-clip.py "$demo_dir/demo-clip.wav"
"$bin_dir/snarlix-render" "$demo_dir/demo-clip.wav" "$demo_dir/demo-snarlix.wav"
echo "  Demo        $(cd "$demo_dir" && pwd)/demo-snarlix.wav (the plug-in's sound of $demo_dir/demo-clip.wav)"

case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *)
        echo "Note: $bin_dir is not on your PATH yet. Debian's ~/.profile adds it at your"
        echo "next login; until then, run: export PATH=\"$bin_dir:\$PATH\""
        ;;
esac
if dpkg-query -W -f='${Status}' snarlix 2>/dev/null | grep -q 'install ok installed'; then
    echo "Note: the Debian package snarlix is installed as well, so hosts list Snarlix"
    echo "twice and these copies shadow the package's; keep one of the two (sudo apt"
    echo "remove snarlix, or scripts/install.sh --uninstall)."
fi
