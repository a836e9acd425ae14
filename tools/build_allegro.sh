#!/usr/bin/env bash
# Builds the game library, static, from the source Debian ships for its own
# liballegro4-dev, into OUT/install; once per build tree: a library already
# there is kept. Only the library: no add-ons, examples, tools, tests,
# documentation, sound or loadable modules.
#   tools/build_allegro.sh OUT [--patch FILE] [--project DIR] [CMAKE ARGUMENTS...]
# The Windows build passes its toolchain and its patch; the sanitizer build
# passes its compiler flags. The browser build passes its patch and a CMake
# project of its own (DIR), which builds the library from the source it is
# given as ALLEGRO_SOURCE.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
patch_file=""
project=""
while [ $# -ge 2 ]; do
  case "$1" in
    --patch) patch_file="$2" ;;
    --project) project="$2" ;;
    *) break ;;
  esac
  shift 2
done
jobs="$(nproc)"

if [ -f "$out/install/lib/liballeg.a" ]; then
  exit 0
fi
rm -rf "$out/source" "$out/build" "$out/install"
source_dir="$("$top/tools/fetch_allegro_source.sh" "$out/source" | tail -n1)"
if [ -n "$patch_file" ]; then
  patch -d "$source_dir" -p1 --quiet < "$patch_file"
fi
if [ -n "$project" ]; then
  cmake -S "$project" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/install" \
    -DALLEGRO_SOURCE="$source_dir" "$@" >/dev/null
else
  cmake -S "$source_dir" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/install" \
    -DSHARED=OFF -DWANT_MODULES=OFF -DWANT_OSS=OFF -DWANT_ALSA=OFF -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF \
    -DWANT_LINUX_CONSOLE=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF -Wno-dev -Wno-deprecated "$@" >/dev/null
fi
cmake --build "$out/build" -j"$jobs" >/dev/null 2>"$out/build.log" || { cat "$out/build.log" >&2; exit 1; }
cmake --install "$out/build" >/dev/null
