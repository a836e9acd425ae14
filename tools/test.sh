#!/usr/bin/env bash
# Builds Tessarn and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/setup.sh"
build="$top/build"
cmake -S "$top" -B "$build" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
