#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Points: a two-note coin chime (0.25 s), soft triangles kept under the music.
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 -t wav - \
  synth 0.07 triangle 987.77 fade q 0.002 0.07 0.01 vol 0.4 : \
  synth 0.18 triangle 1318.5 fade q 0.002 0.18 0.15 vol 0.4 |
  "$sox" -R -V1 -t wav - "$out" gain -n -14  # the whole effect, every part of it, peaks there
