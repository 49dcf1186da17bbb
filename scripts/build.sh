#!/usr/bin/env bash
# Builds layoutrunner. Usage: scripts/build.sh release|debug [target...]
#   release: optimised, warnings are errors, plug-ins into the project's models/
#   debug:   AddressSanitizer and UBSan, plug-ins inside build/debug
# Without targets everything is built (program, plug-ins, tests, benchmarks).
# LR_JOBS sets the number of parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-release}"
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
jobs="${LR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$kind" in
  release)
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS="-Werror" -DLR_MODELS_DIR="$root/models" >/dev/null
    cmake --build "$root/build/release" -j "$jobs" "${targets[@]}"
    ;;
  debug)
    cmake -S "$root" -B "$root/build/debug" -DCMAKE_BUILD_TYPE=Debug -DLR_SANITIZE=ON \
      -DLR_BENCH=OFF >/dev/null
    cmake --build "$root/build/debug" -j "$jobs" "${targets[@]}"
    ;;
  *) echo "usage: $0 release|debug" >&2; exit 2 ;;
esac
