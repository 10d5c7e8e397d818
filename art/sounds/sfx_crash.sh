#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Crash: a crunch of noise over a falling thump, at the moment of impact (0.35 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.35 brownnoise synth 0.35 sine mix 110:40 fade q 0.002 0.35 0.3 lowpass 2500 gain -n -10
