#!/usr/bin/env bash
# ./build.sh example   build optimised and run the example programs
# ./build.sh test      build with AddressSanitizer + UBSan and run every test
# ./build.sh bench     build optimised and run every benchmark program
#                      (arguments after 'bench' go to each program; the
#                      AMPL test collection is unpacked for bench_nl, the
#                      MINLPLib one into a temporary folder for bench_minlp)
# ./build.sh release-tests  build optimised with the tests, as a plain
#                      Release configure does, and run every test
# ./build.sh tsan      build the threaded tests with ThreadSanitizer (clang
#                      and its OpenMP runtime) and run them
# ./build.sh deps      only install what is missing
# -j N before the command (or VORANO_JOBS=N) limits the parallel build jobs;
# the default is one a processor.
# The configurations are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake pkg-config ccache libgtest-dev
          libopenblas-openmp-dev liblapack-dev liblapacke-dev libblas-dev
          libcjson-dev coinor-libclp-dev coinor-libcgl-dev coinor-libosi-dev
          coinor-libcoinutils-dev coinor-clp
          clang-14 libclang-rt-14-dev libomp-14-dev
          libsuitesparse-dev libmumps-seq-dev coinor-libipopt-dev
          libamplsolver-dev python3-cvxopt coinor-libbonmin-dev coinor-libcbc-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

jobs=${VORANO_JOBS:-$(nproc 2>/dev/null || echo 4)}
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || { echo "$0: -j needs a number" >&2; exit 2; }
        jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    *) break ;;
  esac
done
case "$jobs" in
  ''|*[!0-9]*|0) echo "$0: the job limit must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac

case "${1:-}" in
  example)
    install_missing
    cmake --preset release
    cmake --build --preset release -j "$jobs"
    (cd build/release && ./vorano_example && ./vorano_hs071)
    # The same problem as a model of the modelling system, solved through
    # the plug-in by the stand-in host's driver.
    build/release/hostlink/standin/vorano_standin_driver examples/hs071_model.json
    ;;
  test)
    install_missing
    cmake --preset test
    cmake --build --preset test -j "$jobs"
    ctest --preset test -j "$jobs"
    ;;
  release-tests)
    install_missing
    cmake --preset release-tests
    cmake --build --preset release-tests -j "$jobs"
    ctest --preset release-tests -j "$jobs"
    ;;
  tsan)
    install_missing
    cmake --preset tsan
    cmake --build --preset tsan -j "$jobs"
    ctest --preset tsan -j "$jobs"
    ;;
  bench)
    shift
    install_missing
    cmake --preset bench
    cmake --build --preset bench -j "$jobs"
    # The AMPL test collection for bench_nl: problems.tar.xz and optima.csv
    # from $VORANO_NL_COLLECTION (default: shared/nl beside the checkout),
    # unpacked once into the build folder.
    for d in "${VORANO_NL_COLLECTION:-}" ../shared/nl ../../shared/nl; do
      if [ -n "$d" ] && [ -f "$d/problems.tar.xz" ]; then
        nl_dir=build/release/bench/nl
        if [ ! -f "$nl_dir/optima.csv" ]; then
          mkdir -p "$nl_dir"
          tar -xJf "$d/problems.tar.xz" -C "$nl_dir"
          cp "$d/optima.csv" "$nl_dir/"
        fi
        export VORANO_BENCH_NL_DIR="$PWD/$nl_dir"
        break
      fi
    done
    # The mixed-integer collection for bench_minlp: problems.tar.xz and
    # optima.csv from $VORANO_MINLP_COLLECTION (default: shared/minlp beside
    # the checkout), unpacked into a temporary folder removed at the end.
    for d in "${VORANO_MINLP_COLLECTION:-}" ../shared/minlp ../../shared/minlp; do
      if [ -n "$d" ] && [ -f "$d/problems.tar.xz" ]; then
        minlp_dir=$(mktemp -d)
        trap 'rm -rf "$minlp_dir"' EXIT
        tar -xJf "$d/problems.tar.xz" -C "$minlp_dir"
        # The archive may hold the files in a folder of their own.
        minlp_file=$(find "$minlp_dir" -name '*.nl' -print -quit)
        if [ -n "$minlp_file" ]; then
          minlp_files=$(dirname "$minlp_file")
          cp "$d/optima.csv" "$minlp_files/"
          export VORANO_BENCH_MINLP_DIR="$minlp_files"
        fi
        break
      fi
    done
    for b in build/release/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "=== $(basename "$b")"
      "$b" "$@"
    done
    ;;
  deps)
    install_missing
    ;;
  *)
    echo "usage: $0 [-j N] example|test|release-tests|tsan|bench|deps" >&2
    exit 2
    ;;
esac
