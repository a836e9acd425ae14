#!/usr/bin/env bash
# Builds Tessarn for the browser into build-web/: the page, its script, the
# game's .wasm and the packed bitmaps in build-web/game/web/page/, the unit
# tests and the frame benchmark to run under node, and the release's zip
# build-web/game/tessarn-<version>-web.zip.
#
# The game library is built once per build tree from the source Debian ships
# for its own liballegro4-dev, with the browser platform and the one patch
# in packaging/web/allegro/, by Debian's emscripten.
#   tools/build_web.sh [BUILD_DIRECTORY [CMAKE_ARGUMENTS...]]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-web}"
shift || true
jobs="$(nproc)"
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
"$top/tools/setup.sh"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

library="$out/allegro"
if [ ! -f "$library/install/lib/liballeg.a" ]; then
  echo "== the game library for the browser"
  "$top/tools/build_allegro.sh" "$library" --patch "$top/packaging/web/allegro/select-platform.patch" \
    --project "$top/packaging/web/allegro" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
fi

echo "== Tessarn for the browser"
cmake -S "$top" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARN_ALLEGRO_ROOT="$library/install" -DTESSARN_TESTS=ON "$@" >/dev/null
cmake --build "$out/game" -j"$jobs"
cmake --build "$out/game" --target web_zip
