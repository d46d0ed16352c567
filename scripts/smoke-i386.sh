#!/usr/bin/env bash
# The i386 smoke test: the i386 test host loads Zorna32.vst3 and Zorna32.so and
# renders the demo phrase (scripts/demo.sh) with each; both renders must hold
# sound, and the VST2 plug-ins of both builds save the same bank. Needs the i386 build (scripts/build-i386.sh) and the x86-64 build (whose
# state writer makes the demo program: the state bytes are the same on both).
# Where the kernel runs no i386 program it says so and passes.
#
#   scripts/smoke-i386.sh [i386-build-dir]      (default: build-i386)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-i386}"
testhost="$build/testhost/zorna_testhost_artefacts/Release/zorna_testhost"
artefacts="$build/Zorna_artefacts/Release"
[ -x "$testhost" ] || { echo "no i386 test host in $build: run scripts/build-i386.sh" >&2; exit 1; }

# An i386 program that cannot start at all ("Exec format error") means a kernel
# without i386 support; any other failure of --help is a fault of the build.
set +e
probe="$("$testhost" --help 2>&1 >/dev/null)"
status=$?
set -e
if [ $status -eq 126 ] || grep -q "Exec format error" <<<"$probe"; then
    echo "skipped: this kernel runs no i386 programs"
    exit 0
fi
[ $status -eq 0 ] || { echo "the i386 test host does not start: $probe" >&2; exit 1; }

out="$build/demo"
mkdir -p "$out"
for plugin in "$artefacts/VST3/Zorna32.vst3" "$artefacts/VST/Zorna32.so"; do
    wav="$out/$(basename "$plugin").wav"
    ZORNA_TESTHOST="$testhost" scripts/demo.sh "$plugin" "$PWD/$wav" >/dev/null
    python3 - "$wav" <<'PY'
import struct, sys
data = open (sys.argv[1], "rb").read()
at, peak = 12, 0.0
while at + 8 <= len (data):
    tag, size = data[at:at + 4], struct.unpack_from ("<I", data, at + 4)[0]
    if tag == b"fmt ":
        fmt, bits = struct.unpack_from ("<H", data, at + 8)[0], struct.unpack_from ("<H", data, at + 22)[0]
    if tag == b"data":
        body = data[at + 8:at + 8 + size]
        if fmt == 3 and bits == 32:
            values = struct.unpack ("<%df" % (len (body) // 4), body)
        else:
            values = [v / 32768.0 for v in struct.unpack ("<%dh" % (len (body) // 2), body)]
        peak = max (abs (v) for v in values)
        break
    at += 8 + size + (size & 1)
if not 0.01 < peak < 4.0:
    sys.exit ("%s: peak %.4f, not the demo phrase" % (sys.argv[1], peak))
PY
    echo "ok: $plugin rendered the demo phrase in the i386 test host ($wav)"
done

# The state formats are the same from both builds: the demo program's state,
# restored and saved again by each VST2 plug-in in its own test host. The FLAC
# encoder may choose other (equally lossless) encodings on i386, so the i386
# plug-in's state is read back by the x86-64 plug-in, whose save must then be the
# bytes it saves of the demo state itself.
state="$PWD/$out/demo.state"     # written by scripts/demo.sh above
host64=build/testhost/zorna_testhost_artefacts/Release/zorna_testhost
plugin64=build/Zorna_artefacts/Release/VST/Zorna64.so
"$testhost" "$artefacts/VST/Zorna32.so" --load-state "$state" --save-state "$out/saved32.state" >/dev/null
"$host64" "$plugin64" --load-state "$state" --save-state "$out/saved64.state" >/dev/null
"$host64" "$plugin64" --load-state "$out/saved32.state" --save-state "$out/saved32-read64.state" >/dev/null
cmp "$out/saved32-read64.state" "$out/saved64.state" || { echo "the i386 plug-in's state reads back as another bank on x86-64" >&2; exit 1; }
echo "ok: the i386 plug-in's state reads back on x86-64 as the same bank"
