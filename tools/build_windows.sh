#!/usr/bin/env bash
# Cross-builds Tessarn for 64-bit Windows into build-windows/ and makes the
# release archive build-windows/game/tessarn-<version>-win64.zip and the
# installer build-windows/game/tessarn-<version>-win64.msi.
#
# The game library is built once per build tree from the source Debian ships
# for its own liballegro4-dev, with the one patch in packaging/windows/, by
# Debian's mingw-w64 compiler; the game, its tests and its art tool are then
# built against it. Programs built here run under Wine (tools/wine_run.sh).
#   tools/build_windows.sh [BUILD_DIRECTORY [CMAKE_ARGUMENTS...]]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-windows}"
shift || true
jobs="$(nproc)"
toolchain="$top/packaging/windows/mingw-w64-x86_64.cmake"
"$top/tools/setup.sh"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

library="$out/allegro"
if [ ! -f "$library/install/lib/liballeg.a" ]; then
  echo "== the game library for Windows"
  "$top/tools/build_allegro.sh" "$library" --patch "$top/packaging/windows/allegro-keyboard-fallback.patch" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
fi

echo "== Tessarn for Windows"
cmake -S "$top" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DTESSARN_ALLEGRO_ROOT="$library/install" -DTESSARN_TESTS=ON "$@" >/dev/null
cmake --build "$out/game" -j"$jobs"
cmake --build "$out/game" --target windows_zip windows_msi
