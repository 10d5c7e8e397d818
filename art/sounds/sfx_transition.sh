#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Screen transition: a soft whoosh that swells and fades (0.7 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$out" \
  synth 0.7 pinknoise synth 0.7 sine amod 3 lowpass 1800 fade q 0.3 0.7 0.4 gain -n -10
