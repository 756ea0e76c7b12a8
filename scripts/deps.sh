#!/usr/bin/env bash
# Installs the Debian packages that building and testing Snarlix needs.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git patch
    juce-modules-source
    libgtest-dev libbenchmark-dev
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev
    libjack-jackd2-dev
    xvfb xauth x11-utils fonts-dejavu-core imagemagick xdotool
    lilv-utils lv2-dev
    sordi jalv jackd2 ardour
    clang libclang-rt-14-dev
    python3
    dpkg-dev file lintian desktop-file-utils
)
if [ "$#" -gt 0 ]; then
    packages+=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "deps: all build packages are installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
