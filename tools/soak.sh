#!/usr/bin/env bash
# The long soak: random play through the play loop until ten million gravity
# steps have been taken, on two cores at once, every rule checked after every
# pass.   tools/soak.sh [BUILD_DIRECTORY] [STEPS]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
steps="${2:-10000000}"
workers=2
cmake --build "$build" --target tessarn_soak >/dev/null
pids=()
for seed in $(seq 1 "$workers"); do
  "$build/tests/tessarn_soak" "$build/data" --games 100000000 --steps $((steps / workers)) --seed "$seed" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
