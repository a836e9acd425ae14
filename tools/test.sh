#!/usr/bin/env bash
# Builds Tessarn and runs every test: the unit, headless and end-to-end tests
# with the soak and the benchmarks built; then the same unit and headless
# tests, a short soak, the fuzz regressions and a bounded fuzz run, built
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$top/tools/setup.sh"

echo "== tests"
cmake -S "$top" -B "$top/build" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$jobs"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzing"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-sanitize" -DTESSARN_TESTS=ON -DTESSARN_SANITIZE=ON \
  -DTESSARN_FUZZ=ON -DTESSARN_E2E=OFF >/dev/null
cmake --build "$top/build-sanitize" -j"$jobs"
(cd "$top/build-sanitize" && ctest --output-on-failure -j"$jobs")
