#!/usr/bin/env bash
# Runs the shipped example offline: for each of the three water-sediment
# layouts one simulation (RUN) and its score (EVAL), from this folder, with
# the plug-ins of the release build (models -> ../models).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$(dirname "$here")/build/release/layoutrunner"
if [ ! -x "$program" ]; then
  echo "layoutrunner is not built yet: run scripts/build.sh release first." >&2
  exit 1
fi
cd "$here"
mkdir -p results

# Runs one offline command, keeping its console in a log; the command's
# reply is the console's "Result: " line.
run() {
  local log="$1"; shift
  if ! "$program" "$@" > "$log" 2>&1; then
    cat "$log" >&2
    echo "layoutrunner $* failed; its console is in examples/$log" >&2
    exit 1
  fi
  sed -n 's/^Result: //p' "$log"
}

for kind in A B C; do
  layout="oecd_308_$kind.xml"
  reply="$(run "results/run_$kind.log" "$layout" RUN "results/run_$kind.txt")"
  if [ "$reply" != "RUN completed." ]; then
    cat "results/run_$kind.log" >&2
    exit 1
  fi
  score="$(run "results/eval_$kind.log" "$layout" EVAL)"
  printf '%s: simulated series in examples/results/run_%s.txt; %s\n' \
    "$layout" "$kind" "$score"
done
echo "Consoles of the runs: examples/results/*.log; layout graph: examples/model_layout.dot"
