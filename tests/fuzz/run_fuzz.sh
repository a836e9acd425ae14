#!/usr/bin/env bash
# A bounded fuzz run from the seed corpus; new inputs go to a scratch copy so
# the source tree stays clean. A crash leaves its input in the scratch folder.
set -uo pipefail
fuzzer=$1 corpus=$2 seconds=$3
work=$(mktemp -d /tmp/tessarn-fuzz-corpus-XXXXXX)
cp "$corpus"/* "$work"/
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
