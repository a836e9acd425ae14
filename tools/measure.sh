#!/usr/bin/env bash
# Every figure in one go: the frame and step benchmarks with their ratios to
# the two floors, the allocation count of the loops, and start-up, speed and
# memory of the real game on an Xvfb display.
#
# With --arm64, the same benchmarks and count for the arm64 build, run under
# qemu user emulation: the ratios compare the game with floors emulated the
# same way; they say nothing of the speed of a real board.
#   tools/measure.sh [--arm64] [BUILD_DIRECTORY]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runner=()
if [ "${1:-}" = --arm64 ]; then
  shift
  build="${1:-$top/build-arm64}"
  "$top/tools/build_arm64.sh" "$build" >/dev/null
  runner=(qemu-aarch64-static)
else
  build="${1:-$top/build}"
  "$top/tools/setup.sh"
  cmake -S "$top" -B "$build" -DTESSARN_TESTS=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target tessarn tessarn_bench tessarn_alloc_tests >/dev/null
fi

echo "== frames and steps (one core, headless, memory bitmaps)"
# Repeated in shuffled order, so the floors and the frames see the same machine.
"${runner[@]}" "$build/bench/tessarn_bench" "$build/data" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

echo
echo "== heap allocations after start-up"
"${runner[@]}" "$build/tests/tessarn_alloc_tests" --gtest_brief=1 | grep -E "PASSED|FAILED|tests"

if [ ${#runner[@]} -gt 0 ]; then
  echo
  echo "== the real game on an Xvfb display: not measured under emulation, which would time qemu"
  exit 0
fi
echo
echo "== the real game on an Xvfb display"
/usr/bin/python3 -B "$top/tools/startup_figures.py" "$build"
