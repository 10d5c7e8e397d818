#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Power-up collected: a bright rising sweep with a shimmer (0.5 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.5 square 300:1800 synth 0.5 sine amod 18 80 lowpass 3500 fade q 0.01 0.5 0.2 gain -n -10
