#!/usr/bin/env bash
set -euo pipefail
sox=${SOX:-sox}
out=$1
# Level failed: a sad trombone, three slipping notes and a long wobbling one (1.4 s).
"$sox" -R -V1 -n -r 44100 -c 1 -b 16 -t wav - \
  synth 0.3 sawtooth 392:370 fade q 0.01 0.3 0.05 lowpass 1400 : \
  synth 0.3 sawtooth 370:349 fade q 0.01 0.3 0.05 lowpass 1400 : \
  synth 0.3 sawtooth 349:330 fade q 0.01 0.3 0.05 lowpass 1400 : \
  synth 0.5 sawtooth 330:311 fade q 0.01 0.5 0.25 tremolo 7 60 lowpass 1200 |
  "$sox" -R -V1 -t wav - "$out" gain -n -10  # the whole effect, every part of it, peaks there
