#!/usr/bin/env bash
# Sets up a fresh machine, builds the instrumented (ASan + UBSan) debug build
# and runs every test through CTest, then checks that the release build
# compiles without a warning.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" debug
jobs="${LR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$root/build/debug" && ctest --output-on-failure -j "$jobs")
"$root/scripts/build.sh" release
