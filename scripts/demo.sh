#!/usr/bin/env bash
# Loads the plug-in in the project's test host and renders a short phrase to a WAV file.
# Usage: scripts/demo.sh [plug-in path] [output wav]
set -euo pipefail
cd "$(dirname "$0")/.."

plugin="${1:-$HOME/.vst3/Zorna64.vst3}"
out="${2:-$PWD/build/demo/zorna-demo.wav}"
testhost=build/testhost/zorna_testhost_artefacts/Release/zorna_testhost
mkdir -p "$(dirname "$out")"

phrase="$(dirname "$out")/phrase.txt"
cat > "$phrase" <<'MIDI'
# A short phrase at 48 kHz: a melody, then a chord.
0      note-on  1 60 100
24000  note-off 1 60
24000  note-on  1 64 90
48000  note-off 1 64
48000  note-on  1 67 90
72000  note-off 1 67
72000  note-on  1 60 80
72000  note-on  1 64 80
72000  note-on  1 67 80
72000  note-on  1 72 80
144000 note-off 1 60
144000 note-off 1 64
144000 note-off 1 67
144000 note-off 1 72
MIDI

"$testhost" "$plugin" --midi "$phrase" --rate 48000 --block 512 --render 192000 --out "$out"
echo "Rendered $out"
