#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Pause: two soft falling notes, like a held breath (0.45 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 -t wav - \
  synth 0.15 triangle 880 fade q 0.005 0.15 0.04 : \
  synth 0.3 triangle 587.33 fade q 0.005 0.3 0.22 |
  "$sox" -R -V1 -t wav - "$out" gain -n -10  # the whole effect, every part of it, peaks there
