#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Button click: a short wooden tick, a falling blip over a tap of noise.
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.08 sine 1500:500 synth 0.08 brownnoise mix fade h 0.001 0.08 0.075 vol 0.6 gain -n -10
