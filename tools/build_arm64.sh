#!/usr/bin/env bash
# Cross-builds Tessarn, its tests and its benchmarks for arm64 into
# build-arm64/, against Debian's arm64 game library. The programs built here
# run on this machine under qemu user emulation (tools/setup_arm64.sh).
#   tools/build_arm64.sh [BUILD_DIRECTORY [CMAKE_ARGUMENTS...]]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-arm64}"
shift || true
"$top/tools/setup_arm64.sh"

echo "== Tessarn for arm64"
PKG_CONFIG_PATH="$top/packaging/linux/arm64" cmake -S "$top" -B "$out" \
  -DCMAKE_TOOLCHAIN_FILE="$top/packaging/linux/arm64/aarch64-linux-gnu.cmake" -DTESSARN_TESTS=ON "$@" >/dev/null
cmake --build "$out" -j"$(nproc)"
