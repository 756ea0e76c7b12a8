#!/usr/bin/env bash
# Cross-builds the Windows x64 delivery into build-windows/ with MinGW-w64:
# the VST3 bundle, Snarlix.exe, snarlix-render.exe, the installer and the
# portable zip made from them (build-windows/package/, with NSIS), and the
# Windows test suite (run by scripts/test.sh under wine64). Installs
# MinGW-w64, Wine, NSIS and pandoc (for the HTML manual) through apt, and builds static libpng and
# libjpeg from Debian's own source packages once (Debian ships no MinGW
# build of either). A second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${SNARLIX_WINDOWS_BUILD_DIR:-$root/build-windows}
deps="$build/deps"
prefix="$deps/prefix"
triple=x86_64-w64-mingw32
jobs=${SNARLIX_JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev \
    wine64 dpkg-dev googletest nsis pandoc

toolchain="$root/cmake/MinGW-w64-x86_64.cmake"
juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)")

# --- Debian's source packages through a private apt configuration -------
# The system's own lists stay untouched: the deb-src entries, the package
# lists and the downloads all live in build-windows/deps/apt.
apt_dir="$deps/apt"
apt_env() {
    APT_CONFIG="$apt_dir/apt.conf" "$@"
}

prepare_apt() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list.d/snarlix-src.list"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -e 's/^Types:.*\bdeb\b.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list.d/snarlix-src.list"
    done
    cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list.d/snarlix-src.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
EOF
    echo "build-windows: reading Debian's source lists (private apt configuration)"
    apt_env apt-get update -qq >/dev/null
}

# Downloads and unpacks the newest version of a source package that the
# archive still serves: a fresh security upload can be listed before its
# files are there, so earlier versions are tried in turn.
fetch_source() {
    local package=$1 dest=$2 version
    mkdir -p "$dest"
    local versions
    versions=$(apt_env apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
    if [ -z "$versions" ]; then
        echo "build-windows: no source package $package in the configured apt sources" >&2
        return 1
    fi
    for version in $versions; do
        rm -rf "${dest:?}"/*
        if (cd "$dest" && apt_env apt-get source -qq "$package=$version" >/dev/null 2>&1); then
            echo "build-windows: using $package $version"
            return 0
        fi
        echo "build-windows: $package $version cannot be downloaded, trying an earlier version"
    done
    echo "build-windows: no version of $package could be downloaded ($(echo $versions | tr '\n' ' '))" >&2
    return 1
}

codec_cmake() {
    cmake -S "$1" -B "$2" -G "Unix Makefiles" --toolchain "$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSNARLIX_MINGW_PREFIX="$prefix" "${@:3}" >/dev/null
    cmake --build "$2" --parallel "$jobs" >/dev/null
    cmake --install "$2" >/dev/null
}

build_codecs() {
    prepare_apt
    local src="$deps/src"

    fetch_source libpng1.6 "$src/png"
    codec_cmake "$(find "$src/png" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$deps/build/png" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include

    fetch_source libjpeg-turbo "$src/jpeg"
    local jpeg_src
    jpeg_src=$(find "$src/jpeg" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    codec_cmake "$jpeg_src" "$deps/build/jpeg" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # The framework's JPEG loader defines JPEG_INTERNALS and so includes
    # jpegint.h beside jpeglib.h, as Debian's own package installs it.
    cp "$jpeg_src/jpegint.h" "$prefix/include/"
    # jconfig.h leaves its boolean typedef out once rpcndr.h (through
    # windows.h) has defined one, but the framework includes jpeglib.h
    # inside a namespace of its own, where that global typedef does not
    # count: define it there unconditionally, as the same type.
    perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif\n/$1\n/' \
        "$prefix/include/jconfig.h"
    touch "$prefix/.complete"
}

if [ ! -f "$prefix/.complete" ]; then
    echo "build-windows: building static libpng and libjpeg for MinGW-w64"
    rm -rf "$deps/build" "$prefix"
    build_codecs
fi

echo "build-windows: configuring $build"
cmake -S . -B "$build" --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$juce_dir" \
    -DSNARLIX_MINGW_PREFIX="$prefix" >/dev/null
echo "build-windows: compiling with $jobs jobs (ccache is used when installed)"
cmake --build "$build" --parallel "$jobs"
echo "build-windows: VST3 in $build/Snarlix_artefacts/Release/VST3/Snarlix.vst3"
for made in "$build"/package/*-setup.exe "$build"/package/*.zip; do
    echo "build-windows: $(basename "$made") ($(stat -c %s "$made") bytes) in $build/package"
done
