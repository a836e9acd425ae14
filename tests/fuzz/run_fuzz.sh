#!/usr/bin/env bash
# A bounded fuzz run from the seeds; new inputs go to a scratch copy so the
# source tree stays clean. A crash leaves its input in the scratch folder.
#   run_fuzz.sh FUZZER SECONDS SEED...   (a seed is a folder or a file)
set -uo pipefail
fuzzer=$1 seconds=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessarn-fuzz-corpus-XXXXXX")
for seed in "$@"; do
  if [ -d "$seed" ]; then cp "$seed"/* "$work"/; else cp "$seed" "$work"/; fi
done
cd "$work"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$work" > fuzz.log 2>&1
status=$?
grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added|==[0-9]+==|SUMMARY)" fuzz.log
if [ "$status" -ne 0 ]; then
  tail -40 fuzz.log
  echo "fuzz: failed with status $status; inputs kept in $work"
  exit "$status"
fi
rm -rf "$work"
