#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Rhythm bar: the melody's G5, struck like the first note (0.6 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.6 pluck 783.99 pluck mix 1567.98 fade q 0.002 0.6 0.45 gain -n -12
