#!/usr/bin/env bash
# The installed game and its Debian package, checked from the outside:
#   install_test.sh tree    BUILD SOURCE   cmake --install into a temporary root: the files, no build path,
#                                          the desktop entry, AppStream entry, icons and manual page valid
#   install_test.sh plays   BUILD SOURCE   the installed program, run headless from another folder, reaches
#                                          the menu and a level, and finishes level 1
#   install_test.sh package BUILD SOURCE   cpack -G DEB: the package's fields, depends and contents, and the
#                                          program unpacked from it plays
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Installs the build into $work/root under PREFIX and prints the prefix's path inside the root.
install_into_root() {
  local prefix=$1
  DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
  echo "$work/root$prefix"
}

# Runs a program headless from a folder of its own with a script; leaves trace.jsonl and err.txt there.
play() {
  local program=$1 folder=$2 script=$3
  shift 3
  mkdir -p "$folder"
  (cd "$folder" && env -u WOBBITY_RESOURCES_ONLY "$program" --headless --script "$script" --trace trace.jsonl \
    --settings-dir "$folder/settings" "$@" >out.txt 2>err.txt) || fail "$program $* exited with $? ($(head -c 400 "$folder/err.txt"))"
  # A missing or broken resource is logged as a warning or an error.
  if grep -E '^(warning|error):' "$folder/err.txt"; then fail "the run in $folder complained"; fi
}

expect_trace() {
  local folder=$1 pattern=$2
  grep -qF -- "$pattern" "$folder/trace.jsonl" || fail "no $pattern in the trace of $folder"
}

# The installed game, from the menu into level 1, then level 1 played to the end by its solution.
check_plays() {
  local program=$1 where=$2
  printf '%s\n' 'wait 5.5' 'tap 573.6 236.8' 'wait 1' 'tap 204 544' 'wait 3' 'tap 384 512' 'wait 1' \
    'screenshot level.png' >"$work/menu-to-level.txt"
  play "$program" "$where/menu" "$work/menu-to-level.txt"
  for scene in LevelsScene GameScene; do expect_trace "$where/menu" "\"name\":\"$scene\""; done
  expect_trace "$where/menu" '"state":"running","level":1'
  expect_trace "$where/menu" '"ev":"play","level":1'
  [[ -s "$where/menu/level.png" ]] || fail "no screenshot from the installed program"

  play "$program" "$where/level1" "$source/tests/levels/LevelData1.solution" --level 1
  expect_trace "$where/level1" '"state":"complete","level":1'
}

check_no_build_path() {
  local program=$1
  if strings -a "$program" | grep -F "$build"; then fail "$program holds the build folder's path"; fi
}

case "$mode" in
  tree)
    prefix=$(install_into_root /opt/wobbity-test)
    for f in bin/wobbity share/wobbity/loading.png share/wobbity/LevelData1.xml share/wobbity/LevelData15.xml \
      share/wobbity/Almonte.ttf share/wobbity/fonts/arial.ttf share/wobbity/sfx_click.mp3 \
      share/wobbity/GAMEPLAY/DefaultCar.png share/applications/org.wobbity.Wobbity.desktop \
      share/metainfo/org.wobbity.Wobbity.metainfo.xml share/icons/hicolor/scalable/apps/org.wobbity.Wobbity.svg \
      share/man/man6/wobbity.6.gz share/doc/wobbity/LICENSE share/doc/wobbity/fonts/fonts-comfortaa.copyright \
      share/doc/wobbity/fonts/fonts-liberation2.copyright; do
      [[ -f "$prefix/$f" ]] || fail "$f is not installed"
    done
    [[ -x "$prefix/bin/wobbity" ]] || fail "bin/wobbity is not executable"
    # The whole resources tree, and nothing else: every file the build laid out is installed.
    (cd "$build/Resources" && find . -type f | sort) >"$work/built.txt"
    (cd "$prefix/share/wobbity" && find . -type f | sort) >"$work/installed.txt"
    comm -23 "$work/built.txt" "$work/installed.txt" | grep . && fail "built resources that are not installed"
    comm -13 "$work/built.txt" "$work/installed.txt" | grep . && fail "installed resources that were not built"
    check_no_build_path "$prefix/bin/wobbity"
    for size in 48 64 128 256; do
      icon="$prefix/share/icons/hicolor/${size}x${size}/apps/org.wobbity.Wobbity.png"
      file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file "$icon")"
    done
    desktop-file-validate "$prefix/share/applications/org.wobbity.Wobbity.desktop" || fail "desktop entry"
    grep -qx 'Icon=org.wobbity.Wobbity' "$prefix/share/applications/org.wobbity.Wobbity.desktop" ||
      fail "the desktop entry does not name the installed icon"
    appstreamcli validate --no-net "$prefix/share/metainfo/org.wobbity.Wobbity.metainfo.xml" || fail "AppStream entry"
    version=$("$prefix/bin/wobbity" --version)
    grep -qF "version=\"${version#wobbity }\"" "$prefix/share/metainfo/org.wobbity.Wobbity.metainfo.xml" ||
      fail "the AppStream entry does not have the program's version ($version)"
    # The manual page formats without a warning and names every option the program's --help lists.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man6/wobbity.6.gz" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "the manual page: $warnings"
    page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$prefix/share/man/man6/wobbity.6.gz" 2>/dev/null)
    for option in $("$prefix/bin/wobbity" --help | grep -oE '^ +--[a-z-]+' | sort -u); do
      grep -qF -- "$option" <<<"$page" || fail "the manual page does not mention $option"
    done
    ;;
  plays)
    prefix=$(install_into_root /usr/local)
    # Not the build's resources: the installed program is run from an unrelated folder.
    check_plays "$prefix/bin/wobbity" "$work/elsewhere"
    ;;
  package)
    cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" ||
      { cat "$work/cpack.log" >&2; exit 1; }
    debs=("$work"/package/wobbity_*.deb)
    [[ -f "${debs[0]}" && ${#debs[@]} -eq 1 ]] || { fail "cpack made no single wobbity .deb"; exit 1; }
    deb=${debs[0]}
    [[ $(dpkg-deb -f "$deb" Package) == wobbity ]] || fail "package name"
    [[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libbox2d2 libexpat1 libc6; do
      grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents.txt"
    for f in ./usr/bin/wobbity ./usr/share/wobbity/LevelData1.xml ./usr/share/wobbity/loading.png \
      ./usr/share/applications/org.wobbity.Wobbity.desktop ./usr/share/metainfo/org.wobbity.Wobbity.metainfo.xml \
      ./usr/share/icons/hicolor/256x256/apps/org.wobbity.Wobbity.png ./usr/share/man/man6/wobbity.6.gz \
      ./usr/share/doc/wobbity/LICENSE; do
      grep -qxF "$f" "$work/contents.txt" || fail "the package lacks $f"
    done
    grep -vE '^\./(usr/.*)?$' "$work/contents.txt" && fail "the package installs outside /usr"
    # What the package unpacks is a working game on its own.
    dpkg-deb -x "$deb" "$work/unpacked"
    check_no_build_path "$work/unpacked/usr/bin/wobbity"
    file "$work/unpacked/usr/bin/wobbity" | grep -q ', stripped' || fail "the packaged program is not stripped"
    check_plays "$work/unpacked/usr/bin/wobbity" "$work/elsewhere"
    ;;
  *)
    echo "usage: install_test.sh tree|plays|package BUILD SOURCE" >&2
    exit 2
    ;;
esac

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install_test.sh $mode: all checks passed"
