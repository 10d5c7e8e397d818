#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Rhythm bar: one struck piano-like note, two plucked strings an octave apart (0.6 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.6 pluck 659.26 pluck mix 1318.5 fade q 0.002 0.6 0.45 gain -n -12
