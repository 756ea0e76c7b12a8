#!/usr/bin/env bash
# Builds the Debian package from the already built binaries (CPack into a
# scratch folder), unpacks it into a scratch root with dpkg -x and checks it
# from there: the files where Debian keeps them, stripped, the Depends
# field, the LV2 through lilv, the VST3 through the framework's VST3
# hosting, snarlix-render, the desktop entry and its icon, and lintian.
#
#   package_test.sh BUILD_DIR VST3_PROBE LV2_URI
set -euo pipefail

build="$1"
probe="$2"
lv2_uri="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
check() {
    local what="$1"
    shift
    if "$@" >"$scratch/out" 2>&1; then
        echo "package test: ok   $what"
    else
        echo "package test: FAIL $what" >&2
        sed 's/^/    /' "$scratch/out" >&2
        failures=$((failures + 1))
    fi
}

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
    usr/share/doc/snarlix/copyright usr/share/doc/snarlix/changelog.gz; do
    check "has /$path" test -s "$root/$path"
done
for elf in usr/bin/snarlix usr/bin/snarlix-render usr/lib/lv2/Snarlix.lv2/libSnarlix.so \
    usr/lib/vst3/Snarlix.vst3/Contents/x86_64-linux/Snarlix.so; do
    check "/$elf is stripped" sh -c 'file -b "$1" | grep -q ", stripped"' sh "$root/$elf"
done
check "Depends from dpkg-shlibdeps" sh -c 'dpkg-deb --field "$1" Depends | grep -q "libc6 (>= "' sh "$deb"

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
