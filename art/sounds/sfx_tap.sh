#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Tap: a short rising tick as gravity turns round (0.05 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.05 triangle 900:1500 fade q 0.002 0.05 0.04 gain -n -14
