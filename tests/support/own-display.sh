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

# Displays from :10 up: :0 stays free, so a plug-in started without DISPLAY (which
# the framework then takes as ":0.0") never reaches another test's server. Two
# tests that pick the same number at once: the second server fails and the next
# number is tried.
server=""
for number in $(seq 10 400); do
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 "${ZORNA_TEST_SCREEN:-2800x1600x24}" -nolisten tcp >/dev/null 2>&1 &
    candidate=$!
    # The display is ours once its lock file names our server (another test's
    # server may have made the socket a moment before ours gave up).
    owned() { [ -e "/tmp/.X$number-lock" ] && [ "$(tr -d ' \n' < "/tmp/.X$number-lock")" = "$candidate" ] && [ -S "/tmp/.X11-unix/X$number" ]; }
    for _ in $(seq 1 200); do
        owned && break
        kill -0 "$candidate" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$candidate" 2>/dev/null && owned; then
        server=$candidate
        break
    fi
    kill "$candidate" 2>/dev/null
    wait "$candidate" 2>/dev/null
done

if [ -z "$server" ]; then
    echo "own-display.sh: the virtual display did not start" >&2
    exit 1
fi

# A loaded machine may give the server its socket before it takes clients: the
# test starts once a client gets through (a guard of a minute, not a timing).
if command -v xdotool >/dev/null 2>&1; then
    for _ in $(seq 1 600); do
        DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
fi

DISPLAY=":$number" "$@"
status=$?

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
