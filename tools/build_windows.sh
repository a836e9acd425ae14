#!/usr/bin/env bash
# Cross-builds Tessarn for 64-bit Windows into build-windows/ and makes the
# release archive build-windows/game/tessarn-<version>-win64.zip.
#
# The game library is built once per build tree from the source Debian ships
# for its own liballegro4-dev, with the one patch in packaging/windows/, by
# Debian's mingw-w64 compiler; the game, its tests and its art tool are then
# built against it. Programs built here run under Wine (tools/wine_run.sh).
#   tools/build_windows.sh [BUILD_DIRECTORY]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-windows}"
jobs="$(nproc)"
toolchain="$top/packaging/windows/mingw-w64-x86_64.cmake"
"$top/tools/setup.sh"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

library="$out/allegro"
if [ ! -f "$library/install/lib/liballeg.a" ]; then
  echo "== the game library for Windows"
  rm -rf "$library"
  source_dir="$("$top/tools/fetch_allegro_source.sh" "$library/source" | tail -n1)"
  patch -d "$source_dir" -p1 --quiet < "$top/packaging/windows/allegro-keyboard-fallback.patch"
  # Only the library: no add-ons, examples, tools, tests or documentation.
  cmake -S "$source_dir" -B "$library/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$library/install" -DSHARED=OFF \
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF -Wno-dev -Wno-deprecated >/dev/null
  cmake --build "$library/build" -j"$jobs" >/dev/null 2>"$library/build.log" ||
    { cat "$library/build.log" >&2; exit 1; }
  cmake --install "$library/build" >/dev/null
fi

echo "== Tessarn for Windows"
cmake -S "$top" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DTESSARN_ALLEGRO_ROOT="$library/install" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$out/game" -j"$jobs"
cmake --build "$out/game" --target windows_zip
