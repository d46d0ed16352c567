#!/usr/bin/env bash
# Builds everything and runs the whole test suite (ends with CTest's summary).
# The suite runs on a virtual X display: widget and window tests open real windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 2800x1600x24" ctest --output-on-failure --timeout 900 -j"$(nproc)"
