#!/usr/bin/env bash
# Runs the README's MCMC example several times and summarises the chains: in
# how many runs the initial scaling period ends inside the burn-in (only then
# does the sample come from the adaptive proposal), and per parameter the
# mean, standard deviation and central 95 % of the rows after the burn-in,
# averaged over the runs, with the spread of the run means between runs and
# the effective sample size.
#
# Usage: bench/mcmc_example.sh [RUNS [ROWS [BURN_IN [COMMAND]]]]
#   defaults: 20 runs of "MCMC results/sample_A.txt 2000 500"; COMMAND is
#   MCMC or MCMC_HAARIO. Needs the release build (scripts/build.sh release).
# Prints one line per run (the row at whose window the period ended, or
# "never") and then the table.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
rows="${2:-2000}"
burnIn="${3:-500}"
command="${4:-MCMC}"
work="$(mktemp -d /tmp/mcmc_example.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/oecd_308_A.xml "$root"/examples/oecd_308_data.txt "$work"
ln -s "$root/models" "$work/models"
mkdir "$work/results"
cd "$work"

inside=0
for run in $(seq 1 "$runs"); do
  "$root/build/release/layoutrunner" oecd_308_A.xml "$command" results/sample.txt "$rows" \
    "$burnIn" >console.txt
  # The period ends at an adaptation window: the last row printed before the
  # message is the window's row.
  ended="$(awk '/INITIAL SCALING PERIOD IS OVER/ { print last; found = 1; exit }
                { n = split($0, f, " "); for (i = 1; i <= n; ++i) if (f[i] ~ /^\*+[0-9]+$/) {
                    sub(/^\*+/, "", f[i]); last = f[i] } }
                END { if (!found) print "never" }' console.txt)"
  if [ "$ended" != never ] && [ "$ended" -lt "$burnIn" ]; then inside=$((inside + 1)); fi
  echo "run $run: initial scaling period ended at row $ended"
  # The rows after the burn-in, one column per parameter.
  awk -F'\t' -v run="$run" 'NR == 1 { for (i = 2; i < NF - 4; ++i) name[i] = $i; last = NF - 5
         if (run == 1) for (i = 2; i <= last; ++i) print name[i] >"names.txt"; next }
       $(NF - 1) == 1 { for (i = 2; i <= last; ++i) print run, name[i], $i }' \
    results/sample.txt >>rows.txt
done
echo "period ended inside the burn-in of $burnIn rows in $inside of $runs runs"

# Per run and parameter: mean, sd, 2.5 % and 97.5 % quantiles (type 7) and the
# effective sample size (autocorrelations summed while they stay positive).
sort -k1,1n -k2,2 -s rows.txt | awk '
  function qsort(a, lo, hi,   i, last, t) {
    if (lo >= hi) return
    t = a[lo]; a[lo] = a[int((lo + hi) / 2)]; a[int((lo + hi) / 2)] = t
    last = lo
    for (i = lo + 1; i <= hi; ++i) if (a[i] < a[lo]) { ++last; t = a[last]; a[last] = a[i]; a[i] = t }
    t = a[lo]; a[lo] = a[last]; a[last] = t
    qsort(a, lo, last - 1); qsort(a, last + 1, hi)
  }
  function flush(   i, j, k, m, s, v, lo, hi, rho, sum, h) {
    if (count == 0) return
    m = 0; for (i = 1; i <= count; ++i) m += x[i]; m /= count
    s = 0; for (i = 1; i <= count; ++i) s += (x[i] - m) ^ 2; v = s / count
    sum = 0
    for (k = 1; k < count; ++k) {
      rho = 0; for (i = 1; i + k <= count; ++i) rho += (x[i] - m) * (x[i + k] - m)
      rho /= count * v
      if (rho <= 0) break
      sum += rho
    }
    for (i = 1; i <= count; ++i) y[i] = x[i]
    n = count; qsort(y, 1, n)
    h = (n - 1) * 0.025; lo = y[int(h) + 1] + (h - int(h)) * (y[int(h) + 2] - y[int(h) + 1])
    h = (n - 1) * 0.975; hi = y[int(h) + 1] + (h - int(h)) * (y[int(h) + 2] - y[int(h) + 1])
    printf "%s %s %.10g %.10g %.10g %.10g %.1f\n", run, name, m, sqrt(s / (count - 1)), lo, hi,
      count / (1 + 2 * sum)
    count = 0; delete x; delete y
  }
  { if ($1 != run || $2 != name) { flush(); run = $1; name = $2 } x[++count] = $3 }
  END { flush() }' >stats.txt

# Over the runs: the averages, and the spread (sd) of the run means.
echo
echo "parameter mean sd-of-run-means sd 2.5% 97.5% ess-min ess-median"
for name in $(cat names.txt); do
  awk -v p="$name" '$2 == p { n++; m += $3; mm += $3 ^ 2; s += $4; lo += $5; hi += $6; e[n] = $7 }
    END { for (i = 2; i <= n; ++i) for (j = i; j > 1 && e[j] < e[j - 1]; --j) {
            t = e[j]; e[j] = e[j - 1]; e[j - 1] = t }
          k = n; spread = n > 1 ? sqrt((mm - m * m / n) / (n - 1)) : 0
          printf "%s %.4g %.2g %.2g %.4g %.4g %d %d\n", p, m / n, spread, s / n, lo / n, hi / n,
            e[1], e[int((k + 1) / 2)] }' stats.txt
done
