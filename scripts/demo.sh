#!/usr/bin/env bash
# Writes a program with a generated tone as a plug-in state, loads it into the
# plug-in in the project's test host and renders a short phrase, a melody and then
# chords, through the program's chorus, delay and reverb to a stereo WAV file.
# Usage: scripts/demo.sh [plug-in path] [output wav]
set -euo pipefail
cd "$(dirname "$0")/.."

plugin="${1:-$HOME/.vst3/Zorna64.vst3}"
out="${2:-$PWD/build/demo/zorna-demo.wav}"
# ZORNA_TESTHOST: another build's test host (the i386 smoke test's).
testhost="${ZORNA_TESTHOST:-build/testhost/zorna_testhost_artefacts/Release/zorna_testhost}"
make_state=build/bench/zorna_make_state
mkdir -p "$(dirname "$out")"

state="$(dirname "$out")/demo.state"
# A VST2 host keeps its plug-in's state in another wrapping than a VST3 host.
format=vst3
[[ "$plugin" == *.so ]] && format=vst2
"$make_state" --format "$format" --out "$state" >/dev/null

phrase="$(dirname "$out")/phrase.txt"
cat > "$phrase" <<'MIDI'
# A short phrase at 48 kHz: a melody, then two chords.
0      note-on  1 60 100
24000  note-off 1 60
24000  note-on  1 64 90
48000  note-off 1 64
48000  note-on  1 67 90
72000  note-off 1 67
72000  note-on  1 72 110
96000  note-off 1 72
96000  note-on  1 48 80
96000  note-on  1 55 80
96000  note-on  1 64 80
96000  note-on  1 67 80
168000 note-off 1 48
168000 note-off 1 55
168000 note-off 1 64
168000 note-off 1 67
168000 note-on  1 53 85
168000 note-on  1 60 85
168000 note-on  1 65 85
168000 note-on  1 69 85
240000 note-off 1 53
240000 note-off 1 60
240000 note-off 1 65
240000 note-off 1 69
MIDI

"$testhost" "$plugin" --load-state "$state" --midi "$phrase" --rate 48000 --block 512 \
    --render 336000 --channels 2 --out "$out" >/dev/null
echo "Rendered $out"
