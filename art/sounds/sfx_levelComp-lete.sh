#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Level complete: a quick happy run up the scale and a ringing major chord (1.6 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 -t wav - \
  synth 0.1 pluck 587.33 fade q 0.003 0.1 0.02 : \
  synth 0.1 pluck 739.99 fade q 0.003 0.1 0.02 : \
  synth 0.1 pluck 880.00 fade q 0.003 0.1 0.02 : \
  synth 1.3 pluck 1174.66 pluck mix 880.00 pluck mix 739.99 fade q 0.003 1.3 0.9 |
  "$sox" -R -V1 -t wav - "$out" gain -n -10  # the whole effect, every part of it, peaks there
