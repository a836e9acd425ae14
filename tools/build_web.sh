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
else
  # The browser platform's own files, in this tree, built again where changed.
  cmake --build "$library/build" -j"$jobs" >/dev/null
  cmake --install "$library/build" >/dev/null
fi

# The frame benchmark's library, from the source Debian builds its own
# libbenchmark-dev from; not for a build without tests, such as a release's.
benchmark="$out/benchmark"
case " $* " in
  *" -DTESSARN_TESTS=OFF "*) with_tests=false ;;
  *) with_tests=true ;;
esac
benchmark_options=()
if $with_tests; then
  if [ ! -f "$benchmark/install/lib/libbenchmark.a" ]; then
    echo "== the benchmark library for the browser"
    rm -rf "$benchmark"
    source_dir="$("$top/tools/fetch_allegro_source.sh" "$benchmark/source" benchmark | tail -n1)"
    cmake -S "$source_dir" -B "$benchmark/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$benchmark/install" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
      -DBENCHMARK_INSTALL_DOCS=OFF >/dev/null 2>"$benchmark/configure.log"
    cmake --build "$benchmark/build" -j"$jobs" >/dev/null 2>"$benchmark/build.log" ||
      { cat "$benchmark/build.log" >&2; exit 1; }
    cmake --install "$benchmark/build" >/dev/null
  fi
  benchmark_options=(-Dbenchmark_DIR="$benchmark/install/lib/cmake/benchmark")
fi

echo "== Tessarn for the browser"
cmake -S "$top" -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARN_ALLEGRO_ROOT="$library/install" "${benchmark_options[@]}" -DTESSARN_TESTS=ON "$@" >/dev/null
cmake --build "$out/game" -j"$jobs"
cmake --build "$out/game" --target web_zip
