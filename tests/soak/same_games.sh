#!/usr/bin/env bash
# The same seed plays the same games on two builds of the soak: this
# machine's, and one for another machine, run under its emulator. The same
# pieces dealt, the same moves, the same landings and scores: nothing in the
# rules may hang on the machine (the sign of a plain char, the size of a
# long, the C library's rand()). The first line of a soak's report counts
# them all; the second is its timing.
#   same_games.sh REFERENCE_SOAK REFERENCE_DATA SOAK DATA [EMULATOR...]
set -euo pipefail
games=(--games 20 --seed 11)
reference="$("$1" "$2" "${games[@]}" | head -n1)"
this="$("${@:5}" "$3" "$4" "${games[@]}" | head -n1)"
echo "reference: $reference"
echo "this:      $this"
[ "$reference" = "$this" ]
