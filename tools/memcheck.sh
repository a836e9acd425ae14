#!/usr/bin/env bash
# A whole headless session under valgrind: start-up with the real bitmaps,
# games through the play loop, the menu and the shutdown. Fails on any
# invalid access and on memory the game's own code loses.
#   tools/memcheck.sh [BUILD_DIRECTORY] [GAMES]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
games="${2:-4}"
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect "$build/tests/tessarn_soak" "$build/data" --games "$games" --seed 3
