#!/usr/bin/env bash
# Runs the HS071 example and compares what it prints with the published
# optimum (objective 17.0140173, relative 1e-6) and with the multipliers
# worked out by hand from the KKT conditions at the published solution:
# the active row x0 x1 x2 x3 >= 25 has multiplier -0.5522937, the equality
# 0.1614686, and x0 at its lower bound 1 has bound multiplier -1.0878712
# (so that objective gradient + Jacobian' lambda + bound multipliers = 0).
#   tests/check_example_hs071.sh <path of vorano_hs071>
set -euo pipefail
out="$("$1")" || { echo "hs071 example failed"; exit 1; }
echo "$out"
value() { echo "$out" | awk -F' = ' -v k="$1" '$1 == k { print $2 }'; }
near() {  # name, expected, absolute tolerance
  local got
  got="$(value "$1")"
  [ -n "$got" ] || { echo "no line '$1 = ...'"; exit 1; }
  awk -v g="$got" -v e="$2" -v t="$3" 'BEGIN { d = g - e; if (d < 0) d = -d; exit !(d <= t) }' \
    || { echo "$1 = $got, expected $2 within $3"; exit 1; }
}
near "objective" 17.0140173 1.70140173e-5
near "constraint multiplier[0]" -0.5522937 1e-5
near "constraint multiplier[1]" 0.1614686 1e-5
near "bound multiplier[0]" -1.0878712 1e-5
for j in 1 2 3; do near "bound multiplier[$j]" 0 1e-5; done  # inactive bounds
near "x[0]" 1.0 1e-6
near "x[1]" 4.7429996 1e-5
near "x[2]" 3.8211500 1e-5
near "x[3]" 1.3794083 1e-5
echo "hs071: optimum and multipliers as published"
