#!/usr/bin/env bash
# The web page's figures: the frame and step benchmarks under node, with the
# frames' ratios to the two floors built the same way; then the bytes a
# player downloads and the page's start-up in headless Chromium.
#   tools/measure_web.sh [BUILD_DIRECTORY]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build-web}"
"$top/tools/build_web.sh" "$build" >/dev/null

echo "== frames and steps under node (one core, headless, memory bitmaps)"
# As on Linux: repeated in shuffled order, so the floors and the frames see the same machine.
/usr/bin/node --no-experimental-fetch "$build/game/bench/tessarn_bench.js" "$build/game/data" \
  --benchmark_min_time=0.3 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true

echo
/usr/bin/python3 -B "$top/tools/web_figures.py" "$build"
