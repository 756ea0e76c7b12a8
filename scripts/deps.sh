#!/usr/bin/env bash
# Installs the Debian packages that Snarlix needs, through apt (with sudo
# when not root). Does nothing when they are all present already.
#
#   scripts/deps.sh [--test] [PACKAGE...]
#
# Without --test: what building and installing the plug-ins, the Standalone
# and snarlix-render needs (scripts/install.sh). With --test: the test lab
# as well, that is the hosts, X tools, sanitizer runtimes, test and
# benchmark libraries and package checkers that the suite runs
# (scripts/test.sh). Further names are installed too.
set -euo pipefail

# Building: the compiler and CMake, Debian's JUCE (which brings the
# headers of the libraries it links), the X extensions' headers that JUCE
# includes besides those, the program that applies our patches to JUCE's
# wrappers, and Python for the demo riff that scripts/install.sh renders.
build_packages=(
    build-essential cmake pkg-config ccache patch
    juce-modules-source
    libxcursor-dev libxcomposite-dev libxrandr-dev libxinerama-dev
    libjack-jackd2-dev
    libpulse-dev
    python3
)
test_packages=(
    git
    libgtest-dev libbenchmark-dev libebur128-dev
    xvfb xauth x11-utils libxres-dev fonts-dejavu-core imagemagick xdotool openbox i3-wm
    lilv-utils lv2-dev sordi jalv jackd2 ardour audacity
    pipewire pipewire-bin wireplumber pipewire-pulse pipewire-jack libasound2-plugins pulseaudio-utils dbus-daemon
    qtractor
    clang libclang-rt-14-dev
    dpkg-dev file lintian desktop-file-utils appstream pandoc
    clang-format
    # Not used by any test: Debian's common LV2 and LADSPA plug-ins, so the
    # test lab holds what a user's machine does and the host tests show
    # they find the build under test among them.
    zam-plugins guitarix-lv2 calf-plugins swh-lv2 mda-lv2 swh-plugins tap-plugins
)

packages=("${build_packages[@]}")
what="build"
if [ "${1:-}" = --test ]; then
    packages+=("${test_packages[@]}")
    what="build and test"
    shift
fi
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
    echo "deps: all $what packages are installed"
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
