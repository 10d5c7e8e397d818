#!/usr/bin/env bash
# The generated files are reproducible: a second build of them in a fresh folder, at another time and
# under another path, gives byte for byte the files of this build (the resources tree, the icons and
# the compressed manual page). Catches a tool that writes a time stamp, a path or random dither.
#   reproducible_test.sh BUILD SOURCE
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work/again" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOBBITY_BUILD_TESTS=OFF \
  -DWOBBITY_BUILD_BENCH=OFF >"$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/again" --target wobbity_resources wobbity_desktop_data -j 4 >"$work/build.log" ||
  { cat "$work/build.log" >&2; exit 1; }

failures=0
compared=0
for tree in Resources desktop_data/icons desktop_data/man; do
  while IFS= read -r -d '' file; do
    relative=${file#"$work/again/"}
    compared=$((compared + 1))
    if ! cmp -s "$file" "$build/$relative"; then
      echo "FAIL: $relative differs between two builds" >&2
      failures=$((failures + 1))
    fi
  done < <(find "$work/again/$tree" -type f -print0)
done
# Every picture, sound and font of the manifest, plus the level files, the icons and the page.
if ((compared < 100)); then
  echo "FAIL: only $compared files were compared" >&2
  exit 1
fi
if ((failures > 0)); then
  echo "$failures of $compared files differ" >&2
  exit 1
fi
echo "reproducible_test.sh: $compared files identical"
