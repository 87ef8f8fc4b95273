#!/usr/bin/env bash
# Runs the first-contact example in a scratch folder (it writes example.mps)
# and compares its solution with the one worked out by hand: x1 rests on its
# lower bound, the row x0 + 2 x1 >= 1 is inactive, so x0 minimises
# x0^2 - 3 x0 at 1.5 with objective -2.25; the bound multiplier of x1 is
# -(df/dx1) = -(x0 + 2 x1) = -1.5 and the others are 0.
#   tests/check_example.sh <path of vorano_example>
set -euo pipefail
prog="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
out="$(cd "$dir" && "$prog")" || { echo "example failed"; exit 1; }
echo "$out"
for line in "VR_solve returned 0" \
            "objective -2.250000 at x = (1.500000, 0.000000)" \
            "multipliers: row 0.000000, bounds of x0 0.000000, x1 -1.500000"; do
  grep -qxF "$line" <<<"$out" || { echo "missing line: $line"; exit 1; }
done
[ -s "$dir/example.mps" ] || { echo "example.mps not written"; exit 1; }
echo "example: the hand-worked optimum and multipliers"
