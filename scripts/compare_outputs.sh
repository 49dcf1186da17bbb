#!/usr/bin/env bash
# Compares what two versions of layoutrunner write, byte for byte: RUN,
# RUN_VESTRA, EVAL and CAL of the three shipped examples (result tables,
# VESTRA data files, parameter files, layout graphs and the whole console with
# its replies). Changes that are meant to make the program faster must leave
# every byte as it was.
#
# Usage: scripts/compare_outputs.sh BASE [CANDIDATE]
#   BASE, CANDIDATE: commits; each is built (release, program and plug-ins
#   only) in a temporary folder. Without CANDIDATE the working tree's release
#   build is taken as it is (run scripts/build.sh release first).
# Prints one line per command and ends with "N passed, N failed"; the exit
# status is 1 when any output differs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 1 ]; then
  echo "usage: $0 BASE [CANDIDATE]" >&2
  exit 2
fi
work="$(mktemp -d /tmp/compare_outputs.XXXXXX)"
trap 'rm -rf "$work"' EXIT
jobs="${LR_JOBS:-3}"

# Builds a commit's program and plug-ins into $work/<name>; prints the folder
# that holds layoutrunner and models/.
build() {
  local commit="$1" name="$2"
  local tree="$work/$name"
  mkdir -p "$tree"
  git -C "$root" archive "$commit" | tar -x -C "$tree"
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DLR_TESTS=OFF -DLR_BENCH=OFF \
    -DLR_MODELS_DIR="$tree/models" >/dev/null
  cmake --build "$tree/build" -j "$jobs" --target layoutrunner sediment_a sediment_b sediment_c \
    >/dev/null
  cp "$tree/build/layoutrunner" "$tree/layoutrunner"
  echo "$tree"
}

base="$(build "$1" base)"
if [ $# -ge 2 ]; then
  candidate="$(build "$2" candidate)"
else
  candidate="$work/candidate"
  mkdir -p "$candidate"
  cp "$root/build/release/layoutrunner" "$candidate/layoutrunner"
  cp -r "$root/models" "$candidate/models"
fi

# The commands, each in a fresh copy of the examples (CAL leaves its
# progress record, every command the layout graph).
commands=()
for kind in A B C; do
  commands+=("oecd_308_$kind.xml RUN run.txt"
             "oecd_308_$kind.xml RUN start_parameters.txt run_start.txt"
             "oecd_308_$kind.xml RUN_VESTRA start_tab.txt vestra.txt"
             "oecd_308_$kind.xml EVAL"
             "oecd_308_$kind.xml EVAL start_parameters.txt"
             "oecd_308_$kind.xml CAL start_parameters.txt calibrated.txt")
done

passed=0
failed=0
for command in "${commands[@]}"; do
  for side in base candidate; do
    folder="$work/run_$side"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$root"/examples/*.xml "$root"/examples/*.txt "$folder/"
    sed -e 's/:[[:space:]]*/\t/' "$root/examples/start_parameters.txt" > "$folder/start_tab.txt"
    program="${!side}/layoutrunner"
    ln -s "${!side}/models" "$folder/models"
    # shellcheck disable=SC2086
    (cd "$folder" && "$program" $command > console.txt 2>&1) || true
    rm "$folder/models"
    # The progress record of CAL carries the time of each record.
    if [ -f "$folder/_calibration_progress.tmp" ]; then
      grep -v '^#time=' "$folder/_calibration_progress.tmp" > "$folder/progress_without_times.txt" || true
      rm "$folder/_calibration_progress.tmp"
    fi
  done
  if diff -r "$work/run_base" "$work/run_candidate" > "$work/diff.txt"; then
    passed=$((passed + 1))
    echo "same:    $command"
  else
    failed=$((failed + 1))
    echo "DIFFERS: $command"
    head -20 "$work/diff.txt"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
