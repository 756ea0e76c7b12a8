#!/usr/bin/env bash
# Builds the Debian package build/package/snarlix_<version>_amd64.deb with
# CPack (the plug-ins, the Standalone with its desktop entry and icons, and
# snarlix-render) and checks it with lintian. Builds only what the package
# holds, in build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build packages and the tools that make and check the package
# (pandoc makes the HTML manual it ships).
scripts/deps.sh dpkg-dev file lintian appstream pandoc

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "package: building the plug-ins, the Standalone and snarlix-render"
cmake --build build --parallel "$jobs" --target Snarlix_VST3 Snarlix_LV2 Snarlix_Standalone snarlix-render

echo "package: running CPack"
(cd build && cpack -G DEB --config CPackConfig.cmake -B package >/dev/null)

deb=$(ls build/package/snarlix_*_amd64.deb | head -n1)
echo "package: wrote $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends | sed 's/^/  /'

# lintian exits non-zero on errors only (warnings are listed).
echo "package: lintian"
lintian --tag-display-limit 0 --fail-on error "$deb"
echo "package: lintian reports no errors"
