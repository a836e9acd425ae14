#!/usr/bin/env bash
# Every figure in one go: the frame and step benchmarks with their ratios to
# the two floors, the allocation count of the loops, and start-up, speed and
# memory of the real game on an Xvfb display.
#   tools/measure.sh [BUILD_DIRECTORY]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
"$top/tools/setup.sh"
cmake -S "$top" -B "$build" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessarn tessarn_bench tessarn_alloc_tests >/dev/null

echo "== frames and steps (one core, headless, memory bitmaps)"
# Repeated in shuffled order, so the floors and the frames see the same machine.
"$build/bench/tessarn_bench" "$build/data" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

echo
echo "== heap allocations after start-up"
"$build/tests/tessarn_alloc_tests" --gtest_brief=1 | grep -E "PASSED|FAILED|tests"

echo
echo "== the real game on an Xvfb display"
/usr/bin/python3 -B "$top/tools/startup_figures.py" "$build"
