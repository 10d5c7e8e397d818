#!/usr/bin/env bash
# The libraries of the web build, compiled with emscripten from Debian's source packages into
# build/web-deps/prefix, once: a stamp holds the hash of this file, and the libraries are built again
# only when it changes. Sourced by scripts/web, which calls build_deps.
deps=${root:?}/build/web-deps
prefix=$deps/prefix
jobs=${WOBBITY_WEB_JOBS:-6}

# Debian source package, then the name the folder of its unpacked source starts with.
packages=(libsdl2 libsdl2-image libsdl2-mixer libsdl2-ttf freetype box2d expat)

apt_options() {
  echo -qq -o APT::Sandbox::User=root \
    -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$deps/apt/sources.list.d" \
    -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache" -o Dir::State::Status=/var/lib/dpkg/status
}

# deb-src entries for every deb entry of this machine's apt sources, in a folder of our own.
write_source_entries() {
  local out=$deps/apt/sources.list.d
  rm -rf "$out"
  mkdir -p "$out" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
  local n=0 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    n=$((n + 1))
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$out/from-$n.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    n=$((n + 1))
    # Stanzas keep everything but their types; one without "deb" is dropped with its lines.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         { keep = 0; out = ""
           n = split($0, lines, "\n")
           for (i = 1; i <= n; i++) {
             if (lines[i] ~ /^Types:/) { if (lines[i] ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1; lines[i] = "Types: deb-src" }
             out = out lines[i] "\n"
           }
           if (keep) printf "%s\n", out }' "$file" >"$out/from-$n.sources"
  done
}

# The unpacked source of one package in $deps/src (the newest version the archive still serves).
fetch_source() {
  local name=$1 version
  # shellcheck disable=SC2046
  if (cd "$deps/src" && apt-get $(apt_options) source "$name" >/dev/null 2>&1); then return 0; fi
  # A mirror may lag behind its index: older versions the index names are tried in turn.
  # shellcheck disable=SC2046
  for version in $(apt-cache $(apt_options) showsrc "$name" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    # shellcheck disable=SC2046
    if (cd "$deps/src" && apt-get $(apt_options) source "$name=$version" >/dev/null 2>&1); then
      echo "web: $name: using $version (the newer source is not on the mirror)"
      return 0
    fi
  done
  echo "web: cannot fetch the Debian source of $name (is a deb line in /etc/apt/sources*?)" >&2
  return 1
}

source_dir() {
  local dir
  dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | sort -V | tail -n 1)
  [[ -n $dir ]] || { echo "web: no unpacked source for $1" >&2; return 1; }
  echo "$dir"
}

cmake_build() {
  local name=$1 src=$2
  shift 2
  local build=$deps/build/$name log=$deps/build/$name.log
  rm -rf "$build"
  mkdir -p "$build"
  echo "web: building $name"
  if ! { emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$build" -j "$jobs" && cmake --install "$build"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "web: building $name failed; the whole log is $log" >&2
    return 1
  fi
}

# Waits for every build started in the background; fails when one of them failed.
wait_all() {
  local failed=0 job
  for job in $(jobs -p); do
    wait "$job" || failed=1
  done
  return "$failed"
}

build_deps() {
  local stamp=$deps/stamp recipe
  recipe=$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)
  if [[ -f $stamp && $(cat "$stamp") == "$recipe" && -f $prefix/lib/libSDL2.a ]]; then
    return 0
  fi
  echo "web: building the libraries from Debian's sources into $deps (once)"
  rm -rf "$deps/src" "$deps/build" "$prefix"
  mkdir -p "$deps/src"
  write_source_entries
  # shellcheck disable=SC2046
  apt-get $(apt_options) update
  local name
  for name in "${packages[@]}"; do fetch_source "$name"; done

  local expat
  expat="$(source_dir expat)/expat"
  # The security patches test "XML_DTD == 1"; the config header defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$expat/expat_config.h.cmake"
  # Two rounds of builds side by side (each one's configure step runs its checks one at a time):
  # SDL2 with the libraries that need nothing, then SDL2's own libraries.
  cmake_build expat "$expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_PKGCONFIG=ON &
  cmake_build box2d "$(source_dir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
    -DBOX2D_BUILD_DOCS=OFF &
  cmake_build freetype "$(source_dir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON &
  cmake_build sdl2 "$(source_dir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF &
  wait_all
  cmake_build sdl2_image "$(source_dir libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_PNG=ON \
    -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF &
  cmake_build sdl2_mixer "$(source_dir libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF &
  cmake_build sdl2_ttf "$(source_dir libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF &
  wait_all
  echo "$recipe" >"$stamp"
}

