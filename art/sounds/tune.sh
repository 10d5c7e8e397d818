#!/usr/bin/env bash
# Plays a .tune recipe into a WAV file with sox:  tune.sh RECIPE.tune OUT.wav
#
# A recipe is plain text:
#   tempo 120                      beats per minute
#   voice lead pluck 0.8           a voice: name, sound (pluck, sine, triangle, square, drum), volume
#   pattern A                      a pattern: one line "name: notes" per voice, closed by "end"
#   lead: E5/0.5 G5/0.5 C6/1 r/2   note (C..B, # or b, octave) or r for a rest, then its length in beats
#   drums: k/1 h/0.5 s/1           drum voices play k (kick), s (snare) and h (hat)
#   end
#   song A A B A                   the patterns in the order they are played
# Every note fades in and out within its own length, so the tune starts and ends on silence and a
# looping tune loops without a click. Voices shorter than the longest one of a pattern are padded.
set -euo pipefail

if (($# != 2)); then
  echo "usage: tune.sh RECIPE.tune OUT.wav" >&2
  exit 2
fi
recipe=$1
out=$2
sox=${SOX:-sox}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# awk turns the recipe into one file of sox effect chains per voice, one argument per line.
awk -v work="$work" '
function fail(msg) { print "tune.sh: " FILENAME ":" FNR ": " msg > "/dev/stderr"; failed = 1; exit 1 }
function freq(note,    m, letter, acc, octave, semis) {
  if (!match(note, /^[A-G][#b]?[0-9]$/)) fail("bad note " note)
  letter = substr(note, 1, 1); acc = substr(note, 2, length(note) - 2); octave = substr(note, length(note), 1)
  semis = base[letter] + (acc == "#" ? 1 : acc == "b" ? -1 : 0) + 12 * (octave - 4) - 9
  return 440 * exp(log(2) * semis / 12)
}
function emit(v, line) { chains[v] = chains[v] line "\n" }
function chain(v, note, seconds,    f, tone, release) {
  if (chains[v] != "") emit(v, ":")
  if (note == "r") { emit(v, "synth\n" seconds "\nsine\n1\nvol\n0"); return }
  if (sound[v] == "drum") {
    if (note == "k") tone = "synth\n" min(seconds, 0.2) "\nsine\n150:45\nfade\nq\n0.002\n" min(seconds, 0.2) "\n" min(seconds, 0.2) * 0.9
    else if (note == "s") tone = "synth\n" min(seconds, 0.16) "\nnoise\nvol\n0.5\nhighpass\n1200\nfade\nq\n0.001\n" min(seconds, 0.16) "\n" min(seconds, 0.16) * 0.9
    else if (note == "h") tone = "synth\n" min(seconds, 0.05) "\nnoise\nvol\n0.5\nhighpass\n7000\nfade\nq\n0.001\n" min(seconds, 0.05) "\n" min(seconds, 0.05) * 0.9
    else fail("drum voices play k, s or h, not " note)
    emit(v, tone "\nvol\n" gain[v])
    if (seconds > min(seconds, drumlen[note])) emit(v, "pad\n0\n" seconds - drumlen[note])
    return
  }
  f = freq(note)
  release = min(0.06, seconds / 2)
  emit(v, "synth\n" seconds "\n" sound[v] "\n" f "\nfade\nq\n0.004\n" seconds "\n" release "\nvol\n" gain[v])
}
function min(a, b) { return a < b ? a : b }
BEGIN {
  base["C"] = 0; base["D"] = 2; base["E"] = 4; base["F"] = 5; base["G"] = 7; base["A"] = 9; base["B"] = 11
  drumlen["k"] = 0.2; drumlen["s"] = 0.16; drumlen["h"] = 0.05
  tempo = 0; nvoices = 0
}
{ sub(/(^|[ \t])#.*/, "") }
/^[ \t]*$/ { next }
$1 == "tempo" { tempo = $2 + 0; if (tempo <= 0) fail("tempo must be positive"); next }
$1 == "voice" {
  if (NF != 4) fail("voice needs a name, a sound and a volume")
  if ($3 !~ /^(pluck|sine|triangle|square|drum)$/) fail("unknown sound " $3)
  order[++nvoices] = $2; sound[$2] = $3; gain[$2] = $4; next
}
$1 == "pattern" { current = $2; patterns[current] = 1; next }
$1 == "end" { current = ""; next }
$1 == "song" { for (i = 2; i <= NF; i++) song[++nsong] = $i; next }
current != "" && $1 ~ /:$/ {
  v = substr($1, 1, length($1) - 1)
  if (!(v in sound)) fail("unknown voice " v)
  for (i = 2; i <= NF; i++) {
    if (split($i, parts, "/") != 2 || parts[2] + 0 <= 0) fail("bad note " $i)
    notes[current, v] = notes[current, v] " " $i
  }
  next
}
{ fail("cannot read: " $0) }
END {
  if (failed) exit 1
  if (tempo == 0 || nvoices == 0 || nsong == 0) { print "tune.sh: needs a tempo, voices and a song" > "/dev/stderr"; exit 1 }
  beat = 60 / tempo
  for (s = 1; s <= nsong; s++) {
    p = song[s]
    if (!(p in patterns)) { print "tune.sh: unknown pattern " p > "/dev/stderr"; exit 1 }
    longest = 0
    for (k = 1; k <= nvoices; k++) {
      v = order[k]; total[v] = 0
      n = split(notes[p, v], list, " ")
      for (i = 1; i <= n; i++) { split(list[i], parts, "/"); total[v] += parts[2] }
      if (total[v] > longest) longest = total[v]
    }
    for (k = 1; k <= nvoices; k++) {
      v = order[k]
      n = split(notes[p, v], list, " ")
      for (i = 1; i <= n; i++) { split(list[i], parts, "/"); chain(v, parts[1], parts[2] * beat) }
      if (total[v] < longest) chain(v, "r", (longest - total[v]) * beat)
    }
  }
  for (k = 1; k <= nvoices; k++) { file = work "/" k ".args"; printf "%s", chains[order[k]] > file; close(file) }
  print nvoices > (work "/count")
}
' "$recipe"

count=$(cat "$work/count")
voices=()
for ((k = 1; k <= count; k++)); do
  mapfile -t args <"$work/$k.args"
  "$sox" -R -V1 -n -r 44100 -c 1 -b 16 "$work/$k.wav" "${args[@]}"
  voices+=("$work/$k.wav")
done
if ((count == 1)); then
  "$sox" -R -V1 "${voices[0]}" "$out" gain -n -6
else
  "$sox" -R -V1 -m "${voices[@]}" "$out" gain -n -6
fi
