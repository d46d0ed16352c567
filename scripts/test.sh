#!/usr/bin/env bash
# Builds everything and runs the whole test suite (ends with CTest's summary).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)"
