#!/usr/bin/env bash
# Configures and builds Snarlix (Release) into build/ and prints nothing
# else of note; scripts/install.sh and scripts/test.sh start with it.
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "build: compiling with $jobs jobs (ccache is used when installed)"
# Targets given as arguments are built alone (scripts/install.sh builds
# only what it installs); without any, everything is built.
cmake --build build --parallel "$jobs" ${1:+--target "$@"}
