#!/usr/bin/env bash
# Builds the Debian package from the already built binaries (CPack into a
# scratch folder), unpacks it into a scratch root with dpkg -x and checks it
# from there: the files where Debian keeps them, stripped, the Depends
# field (with the libraries JUCE opens at run time), the AppStream
# metadata, the man page's options, the LV2 through lilv, the VST3 through the framework's VST3
# hosting, snarlix-render, the desktop entry and its icon, and lintian.
#
#   package_test.sh BUILD_DIR VST3_PROBE LV2_URI
set -euo pipefail

build="$1"
probe="$2"
lv2_uri="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

check_name="package test"
check_out="$scratch/out"
. "$(dirname "$0")/../support/checks.sh"

(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$scratch/out-deb" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
deb=$(ls "$scratch"/out-deb/snarlix_*_amd64.deb)
version=$(dpkg-deb --field "$deb" Version)
echo "package test: $(basename "$deb")"
check "named snarlix_<version>_amd64.deb" test "$(basename "$deb")" = "snarlix_${version}_amd64.deb"

root="$scratch/root"
dpkg -x "$deb" "$root"

for path in usr/lib/vst3/Snarlix.vst3/Contents/x86_64-linux/Snarlix.so usr/lib/lv2/Snarlix.lv2/manifest.ttl \
    usr/bin/snarlix usr/bin/snarlix-render usr/share/applications/snarlix.desktop \
    usr/share/icons/hicolor/48x48/apps/snarlix.png usr/share/icons/hicolor/256x256/apps/snarlix.png \
    usr/share/man/man1/snarlix.1.gz usr/share/man/man1/snarlix-render.1.gz \
    usr/share/metainfo/com.quorvella.snarlix.metainfo.xml \
    usr/share/doc/snarlix/copyright usr/share/doc/snarlix/changelog.gz usr/share/doc/snarlix/manual.html; do
    check "has /$path" test -s "$root/$path"
done
for elf in usr/bin/snarlix usr/bin/snarlix-render usr/lib/lv2/Snarlix.lv2/libSnarlix.so \
    usr/lib/vst3/Snarlix.vst3/Contents/x86_64-linux/Snarlix.so; do
    check "/$elf is stripped" sh -c 'file -b "$1" | grep -q ", stripped"' sh "$root/$elf"
done
check "the manual holds its pictures and leads nowhere outside itself" sh -c '
    grep -q "<img src=\"data:image/png;base64," "$1" && ! grep -Eo "(href|src)=\"[^\"#d][^\"]*\"" "$1"' \
    sh "$root/usr/share/doc/snarlix/manual.html"
check "the factory presets are in /usr/share/snarlix/presets" sh -c '
    cd "$1/Resources/presets" && for f in *.fxp; do cmp -s "$f" "$2/usr/share/snarlix/presets/$f" || { echo "$f"; exit 1; }; done
    [ "$(ls "$2/usr/share/snarlix/presets" | wc -l)" = "$(ls | wc -l)" ]' sh "$(dirname "$0")/../.." "$root"
check "Depends from dpkg-shlibdeps" sh -c 'dpkg-deb --field "$1" Depends | grep -q "libc6 (>= "' sh "$deb"
# JUCE opens these with dlopen when a window opens; dpkg-shlibdeps cannot
# see them.
for library in libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1; do
    check "Depends names $library" sh -c 'dpkg-deb --field "$1" Depends | tr "," "\n" | grep -qx " *$2"' sh "$deb" "$library"
done
check "Suggests the JACK and PulseAudio libraries the Standalone opens" sh -c 'dpkg-deb --field "$1" Suggests | grep -qx "libjack-jackd2-0 | libjack0, libpulse0"' sh "$deb"
check "the AppStream metadata validates with nothing to report" sh -c '
    appstreamcli validate --no-net --pedantic "$1" >"$2" 2>&1 || { cat "$2"; exit 1; }
    grep -q "Validation was successful\.$" "$2" || { cat "$2"; exit 1; }' \
    sh "$root/usr/share/metainfo/com.quorvella.snarlix.metainfo.xml" "$scratch/appstream.out"
check "the AppStream release is the package's version" \
    grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/com.quorvella.snarlix.metainfo.xml"
check "snarlix(1) has an OPTIONS section with --help and --version" sh -c '
    text=$(MANWIDTH=80 man -l "$1" 2>/dev/null)
    printf "%s\n" "$text" | sed -n "/^OPTIONS/,/^[A-Z]/p" | grep -q -- "--help" &&
        printf "%s\n" "$text" | sed -n "/^OPTIONS/,/^[A-Z]/p" | grep -q -- "--version"' sh "$root/usr/share/man/man1/snarlix.1.gz"
check "snarlix --version runs" sh -c '"$1" --version | grep -qx "snarlix $2"' sh "$root/usr/bin/snarlix" "$version"

# Everything that runs gets a scratch account: the plug-in creates its
# preset folder when it loads.
. "$(dirname "$0")/../../scripts/scratch-home.sh"
scratch_home "$scratch/home"

check "lv2ls lists the LV2" sh -c 'LV2_PATH="$1" lv2ls | grep -qxF "$2"' sh "$root/usr/lib/lv2" "$lv2_uri"
check "lv2info describes the LV2" sh -c 'LV2_PATH="$1" lv2info "$2" | grep -q "Name: *Snarlix"' sh "$root/usr/lib/lv2" "$lv2_uri"
check "the VST3 loads and plays through JUCE's VST3 hosting" "$probe" "$root/usr/lib/vst3/Snarlix.vst3"
check "snarlix-render --version runs" sh -c '"$1" --version | grep -qx "snarlix-render $2"' sh "$root/usr/bin/snarlix-render" "$version"
check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/snarlix.desktop"
check "the desktop entry starts the installed Standalone" grep -qx "Exec=snarlix" "$root/usr/share/applications/snarlix.desktop"
check "the icons are square PNGs of their size" sh -c '
    for d in "$1"/usr/share/icons/hicolor/*x*; do
        size=${d##*/}
        [ "$(identify -format "%wx%h" "$d/apps/snarlix.png")" = "$size" ] || { echo "$d"; exit 1; }
    done' sh "$root"
check "lintian reports no errors" lintian --tag-display-limit 0 --fail-on error "$deb"

if [ "$failures" -ne 0 ]; then
    echo "package test: $failures check(s) failed" >&2
    exit 1
fi
