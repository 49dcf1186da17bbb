#!/usr/bin/python3
"""Reference values of the variance analysis of SENS_REG, on fixed draws and outputs.

An independent implementation with numpy of what the analysis computes from
the draws of the successful runs and the target column of each run:
  K = floor(sqrt(S)) + 1 class points per parameter, the type-7 quantiles of
    its draws at (q + 0.5) / K (numpy's "linear" method);
  per row r: VAR[r], the sample variance of the S outputs (divisor S - 1;
    with NaN present the squared deviations of the valid values over S - 1,
    scaled by S / valid), exactly 0 when two or more are all one value;
  S_i[r]: the sample variance of the K values of a local linear fit of the
    outputs on the draws of parameter i at its class points: the runs taken
    in ascending (stable) order of the draws, the window shrinking from the
    end farther from the point (both ends when equally far) until it spans
    int(0.25 S) + 1 runs, tricube weights over the largest distance in the
    window, the weighted straight line solved by numpy's least squares; a
    window without two distinct draws of positive weight gives NaN, and the
    variance of the fits treats NaN as above (none valid: 0);
  the correlation matrix of the S_i over the rows (1 on the diagonal, 0 when
    one has no spread) and the ranks sqrt(sum S_i^2 / N).
The draws and outputs are made here with a seeded numpy generator and written
out in full, so the C++ test reads exactly these inputs.

Rerun from this folder:
  /usr/bin/python3 regional_sensitivity.py > regional_sensitivity.txt
Output lines (whitespace separated, 17 significant digits):
  case <name> <runs S> <rows N> <parameters n>
  time <name> <N values>
  draws <name> <i> <S values>
  output <name> <k> <N values>
  classes <name> <K>
  classpoints <name> <i> <K values>
  var <name> <N values>
  main <name> <i> <N values>
  corr <name> <i> <n values>
  rank <name> <n values>
"""
import math

import numpy as np


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def local_fit(x, y, point, span):
    n = len(x)
    k = int(span * n)
    dist = np.abs(x - point)
    lo, hi = 0, n - 1
    while k < hi - lo:
        if dist[lo] < dist[hi]:
            hi -= 1
        elif dist[lo] > dist[hi]:
            lo += 1
        else:
            lo += 1
            hi -= 1
    xs, ys, ds = x[lo:hi + 1], y[lo:hi + 1], dist[lo:hi + 1]
    if len(xs) == 0:
        return math.nan
    with np.errstate(invalid="ignore"):
        w = (1.0 - (ds / ds.max()) ** 3) ** 3
    positive = xs[w > 0]
    if len(np.unique(positive)) < 2:
        return math.nan
    design = np.column_stack([np.ones_like(xs), xs]) * np.sqrt(w)[:, None]
    coef, *_ = np.linalg.lstsq(design, ys * np.sqrt(w), rcond=None)
    return coef[0] + coef[1] * point


def sample_variance(values):
    """The system's variance: the squared deviations of the valid values from
    their mean over (count - 1), scaled by count / valid when NaN are present."""
    n = len(values)
    v = values[~np.isnan(values)]
    if len(v) == 0:
        return 0.0
    if len(v) >= 2 and np.all(v == v[0]):
        return 0.0
    return float(np.sum((v - v.mean()) ** 2) / (n - 1) * n / len(v))


def analyse(draws, outputs):
    n, S = draws.shape
    N = outputs.shape[1]
    K = int(math.sqrt(S)) + 1
    probs = (np.arange(K) + 0.5) / K
    points = [np.quantile(draws[i], probs, method="linear") for i in range(n)]
    var = np.array([sample_variance(outputs[:, r]) for r in range(N)])
    main = np.zeros((n, N))
    for i in range(n):
        order = np.argsort(draws[i], kind="stable")
        x = draws[i][order]
        for r in range(N):
            y = outputs[order, r]
            fits = np.array([local_fit(x, y, p, 0.25) for p in points[i]])
            main[i, r] = sample_variance(fits)
    corr = np.eye(n)
    for i in range(n):
        for j in range(i + 1, n):
            a, b = main[i], main[j]
            da, db = a - a.mean(), b - b.mean()
            sxx, syy = np.sum(da * da), np.sum(db * db)
            corr[i, j] = corr[j, i] = 0.0 if sxx == 0 or syy == 0 else np.sum(da * db) / math.sqrt(sxx * syy)
    ranks = np.sqrt(np.sum(main ** 2, axis=1) / N)
    return K, points, var, main, corr, ranks


def emit(name, time, draws, outputs):
    n, S = draws.shape
    N = len(time)
    print(f"case {name} {S} {N} {n}")
    print(f"time {name} {fmt(time)}")
    for i in range(n):
        print(f"draws {name} {i} {fmt(draws[i])}")
    for k in range(S):
        print(f"output {name} {k} {fmt(outputs[k])}")
    K, points, var, main, corr, ranks = analyse(draws, outputs)
    print(f"classes {name} {K}")
    for i in range(n):
        print(f"classpoints {name} {i} {fmt(points[i])}")
    print(f"var {name} {fmt(var)}")
    for i in range(n):
        print(f"main {name} {i} {fmt(main[i])}")
    for i in range(n):
        print(f"corr {name} {i} {fmt(corr[i])}")
    print(f"rank {name} {fmt(ranks)}")


def lognormal(rng, mean, cv, size):
    sigma = math.sqrt(math.log(1 + cv * cv))
    return np.exp(rng.normal(math.log(mean) - sigma * sigma / 2, sigma, size))


def model(time, p0, p1, p2):
    # Row 0 is the starting point that no run changes.
    y = p0 * np.exp(-p1 * time) + 5.0 * np.sin(p2 * time)
    y[time == 0] = 100.0
    return y


print("# generated by tests/reference/regional_sensitivity.py")
rng = np.random.default_rng(3021)

# 37 runs (K = 7): two log-normal parameters, one with tied values and one
# held at its value (every fit NaN, so its S_i is 0).
time = np.array([0.0, 1.0, 2.0, 4.0, 8.0])
S = 37
draws = np.vstack([lognormal(rng, 100.0, 0.2, S), lognormal(rng, 0.3, 0.2, S),
                   rng.choice(np.linspace(0.5, 1.5, 6), S), np.full(S, 2.0)])
outputs = np.array([model(time, draws[0, k], draws[1, k], draws[2, k]) for k in range(S)])
emit("small", time, draws, outputs)

# 500 runs (K = 23), as a default SENS_REG, with noise on the outputs.
time = np.array([0.0, 1.0, 3.0])
S = 500
draws = np.vstack([lognormal(rng, 100.0, 0.2, S), lognormal(rng, 0.3, 0.2, S)])
outputs = np.array([model(time, draws[0, k], draws[1, k], 0.0) for k in range(S)])
outputs[:, 1:] += rng.normal(0.0, 1.0, (S, 2))
emit("default", time, draws, outputs)

# 3 runs (K = 2): every window holds a single draw, so every S_i is 0.
time = np.array([0.0, 1.0])
S = 3
draws = np.vstack([lognormal(rng, 1.0, 0.2, S)])
outputs = np.array([model(time, 10.0 * draws[0, k], 0.1, 0.0) for k in range(S)])
emit("three", time, draws, outputs)
