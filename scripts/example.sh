#!/usr/bin/env bash
# Sets up a fresh machine, builds layoutrunner and its plug-ins (release) and
# runs the shipped example offline (examples/run.sh), which says where the
# results are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release layoutrunner sediment_a sediment_b sediment_c
"$root/examples/run.sh"
