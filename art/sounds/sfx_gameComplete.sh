#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Game complete: a rising fanfare (C E G C G C) and a long bright chord (2.6 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 -t wav - \
  synth 0.15 square 523.25 fade q 0.005 0.15 0.03 vol 0.35 : \
  synth 0.15 square 659.26 fade q 0.005 0.15 0.03 vol 0.35 : \
  synth 0.15 square 783.99 fade q 0.005 0.15 0.03 vol 0.35 : \
  synth 0.3 square 1046.5 fade q 0.005 0.3 0.05 vol 0.35 : \
  synth 0.15 square 783.99 fade q 0.005 0.15 0.03 vol 0.35 : \
  synth 1.7 pluck 523.25 pluck mix 659.26 pluck mix 783.99 pluck mix 1046.5 \
    synth 1.7 sine amod 5 90 fade q 0.005 1.7 1.2 |
  "$sox" -R -V1 -t wav - "$out" gain -n -10  # the whole effect, every part of it, peaks there
