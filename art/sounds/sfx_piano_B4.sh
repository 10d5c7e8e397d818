#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Rhythm bar: the melody's B4, struck like the first note (0.6 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.6 pluck 493.88 pluck mix 987.76 fade q 0.002 0.6 0.45 gain -n -12
