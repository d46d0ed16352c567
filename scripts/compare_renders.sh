#!/usr/bin/env bash
# Renders the benchmark workload's cases through two builds of the VST3 (the
# engine benchmark's case runner hosts both) and prints, per case, how far the
# second build's main output lies from the first's: the energy of the difference
# relative to the first render's, in dB. For checking that a rework of the render
# keeps the sound; fails when any case differs by more than the limit.
#
#   scripts/compare_renders.sh <base.vst3> [build-dir] [seconds] [limit-dB]
#
# The workload is made in <build-dir>/workload when missing (make_workload.py);
# the states come from this build's zorna_make_state, the same for both.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 <base.vst3> [build-dir] [seconds] [limit-dB]"
# Every argument is a path or a number: an option asks for the usage, and is never
# taken as a folder to build or write into.
case "${1:-}" in -h|--help) echo "$usage"; exit 0;; -*|"") echo "$usage" >&2; exit 2;; esac
base="$(realpath -- "$1")"
build="$(realpath -- "${2:-build}")"
seconds="${3:-3}"
limit="${4:--100}"
bench="$build/bench/zorna_engine_bench_artefacts/Release/zorna_engine_bench"
make_state="$build/bench/zorna_make_state"
head="$build/Zorna_artefacts/Release/VST3/Zorna64.vst3"
workload="$build/workload"
[ -d "$workload" ] || python3 ../shared/bench/make_workload.py "$workload"
scratch="$(mktemp -d /tmp/zorna-renders.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

status=0
for w in poly8 poly64 poly64_retrig; do
  for q in 0 1 2; do
    for f in 1 2 4; do
      for fx in off flt efx on; do
        filters=off; effects=off
        case $fx in flt) filters=on;; efx) effects=on;; on) filters=on; effects=on;; esac
        "$make_state" --sample "$workload/tone_c4.wav" --out "$scratch/case.state" --interpolation $q \
            --oversample $f --filters $filters --effects $effects >/dev/null 2>&1
        for which in base head; do
          plugin="$base"; [ $which = head ] && plugin="$head"
          "$bench" --run-case "$plugin" "$scratch/case.state" "$workload/$w.mid" "$seconds" 512 \
              "$scratch/$which.wav" >/dev/null 2>&1
        done
        if ! python3 - "$scratch/base.wav" "$scratch/head.wav" "$w q$q x$f $fx" "$limit" <<'PY'
import math, struct, sys
from array import array

def samples (path):
    data = open (path, "rb").read()
    at = 12
    while at + 8 <= len (data):
        tag, size = data[at:at + 4], struct.unpack_from ("<I", data, at + 4)[0]
        if tag == b"data":
            values = array ("f")
            values.frombytes (data[at + 8:at + 8 + size])
            return values
        at += 8 + size + (size & 1)
    raise SystemExit ("no data in " + path)

a, b = samples (sys.argv[1]), samples (sys.argv[2])
if len (a) != len (b):
    print ("%-28s lengths differ" % sys.argv[3]); sys.exit (1)
signal = sum (x * x for x in a)
difference = sum ((x - y) * (x - y) for x, y in zip (a, b))
if difference == 0.0:
    print ("%-28s identical" % sys.argv[3]); sys.exit (0)
db = 10.0 * math.log10 (difference / signal) if signal > 0.0 else math.inf
print ("%-28s %8.1f dB" % (sys.argv[3], db))
sys.exit (0 if db <= float (sys.argv[4]) else 1)
PY
        then
          status=1
        fi
      done
    done
  done
done
exit $status
