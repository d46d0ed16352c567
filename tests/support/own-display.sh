#!/usr/bin/env bash
# Runs a test process on a virtual X display of its own. Processes that share one
# display take its keyboard focus from each other at any moment, and widgets react
# to losing the focus (bubbles close, key presses go elsewhere), so parallel GUI
# tests would fail at random. The screen holds the largest editor window (2660 x
# 1320); ZORNA_TEST_SCREEN gives another size (WxHxDEPTH).
set -uo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${ZORNA_TEST_SCREEN:-2800x1600x24}" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
server=$!

if ! read -r -t 20 number < "$dir/display"; then
    echo "own-display.sh: the virtual display did not start" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
