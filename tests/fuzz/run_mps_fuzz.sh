#!/usr/bin/env bash
# Builds a libFuzzer target of the MPS reader with Debian's clang-14 and runs
# it for a bounded time. Not part of ctest; CI may run it as a non-blocking step.
#   tests/fuzz/run_mps_fuzz.sh [seconds] [target]   (default 60, mps_fuzz)
# Targets: mps_fuzz (read, build, write, read back) and mps_solve_fuzz (read,
# build and solve; the same source built with VORANO_FUZZ_SOLVE). The build goes to build-fuzz/ and each target's corpus
# grows in build-fuzz/corpus (mps_fuzz) or
# build-fuzz/corpus-<target>, seeded with the MPS fixtures of the
# API tests. A crash leaves its input in build-fuzz/ (crash-*) and makes the
# script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
target=${2:-mps_fuzz}
case "$target" in
  mps_fuzz | mps_solve_fuzz) ;;
  *) echo "run_mps_fuzz.sh: unknown target $target" >&2; exit 2 ;;
esac
build="$root/build-fuzz"
flags="-w -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

for tool in clang-14 clang++-14 cmake pkg-config; do
  command -v "$tool" >/dev/null || { echo "run_mps_fuzz.sh: $tool is missing" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVORANO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$build" -j3 --target vorano_internal

define=
[ "$target" = mps_solve_fuzz ] && define=-DVORANO_FUZZ_SOLVE
# shellcheck disable=SC2046,SC2086
clang++-14 -std=c++20 $flags -fsanitize=fuzzer -fopenmp $define \
  -DVORANO_BUILDING_LIBRARY -I"$root/include" -I"$root/src" -I"$root/platform" \
  "$root/tests/fuzz/mps_fuzz.cpp" "$build/libvorano_internal.a" \
  $(pkg-config --libs libcjson openblas clp osi) -ldmumps_seq -lmumps_common_seq -lpord_seq -lmpiseq_seq \
  -ldl -lpthread -o "$build/$target"

corpus=corpus
[ "$target" = mps_fuzz ] || corpus="corpus-$target"
mkdir -p "$build/$corpus"
cp "$root"/tests/api/data/*.mps "$build/$corpus/"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "./$target" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
  -dict="$root/tests/fuzz/mps.dict" "$corpus"
