#!/usr/bin/env bash
# ./build.sh example   build optimised and run the example programs
# ./build.sh test      build with AddressSanitizer + UBSan and run every test
# ./build.sh bench     build optimised and run every benchmark program
#                      (arguments after 'bench' go to each program)
# ./build.sh deps      only install what is missing
# The configurations are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake pkg-config ccache libgtest-dev
          libopenblas-openmp-dev liblapack-dev liblapacke-dev libblas-dev
          libcjson-dev coinor-libclp-dev coinor-libcgl-dev coinor-libosi-dev
          coinor-libcoinutils-dev coinor-clp
          clang-14 libclang-rt-14-dev libomp-14-dev
          libsuitesparse-dev libmumps-seq-dev coinor-libipopt-dev)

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

jobs=$(nproc 2>/dev/null || echo 4)

case "${1:-}" in
  example)
    install_missing
    cmake --preset release
    cmake --build --preset release -j "$jobs"
    (cd build/release && ./vorano_example && ./vorano_hs071)
    ;;
  test)
    install_missing
    cmake --preset test
    cmake --build --preset test -j "$jobs"
    ctest --preset test -j "$jobs"
    ;;
  bench)
    shift
    install_missing
    cmake --preset bench
    cmake --build --preset bench -j "$jobs"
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
    echo "usage: $0 example|test|bench|deps" >&2
    exit 2
    ;;
esac
