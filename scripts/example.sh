#!/usr/bin/env bash
# Sets up a fresh machine, builds layoutrunner and its plug-ins (release) and
# runs the shipped example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
if [ -x "$root/examples/run.sh" ]; then
  "$root/examples/run.sh"
else
  echo "layoutrunner built in $root/build/release; the example arrives with the program."
fi
