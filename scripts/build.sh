#!/usr/bin/env bash
# Configures and builds the plug-ins, the test host and the tests into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
launcher=()
# Debian's ccache, when present, makes rebuilds of unchanged sources free.
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
