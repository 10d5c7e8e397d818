#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Landing on a wall: a soft low thud (0.07 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.07 sine 180:60 fade q 0.002 0.07 0.06 gain -n -14
