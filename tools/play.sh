#!/usr/bin/env bash
# Builds Tessarn and starts it, after installing what that needs and nothing
# more: the compiler, CMake and the game library. It runs in build/play,
# which keeps "hs.txt" and "sshot.bmp" from one run to the next.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh" --play
cmake -S "$top" -B "$top/build" -DTESSARN_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tessarn >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "Tessarn needs a display: run it from a desktop session, or start Xvfb and set DISPLAY."
  exit 1
fi
play_dir="$top/build/play"
mkdir -p "$play_dir"
cp "$top/build/data/form8.bmp" "$top/build/data/tlogo8.bmp" "$play_dir/"
cd "$play_dir"
exec "$top/build/tessarn"
