#!/usr/bin/python3
"""Best sigma and score of each window of the sequential calibration tests.

The fixture copies a data column A into the modelled column M, so the
residuals M - Y of rows 1..8 are fixed: D below. In every window the only
plain parameter is the normal error model's sigma, so the window's optimum is
the maximum-likelihood sigma of the window's residuals, sigma^2 = mean(r^2),
and its score, minus the log likelihood, is (n/2)(log(2 pi sigma^2) + 1).
Both are computed in closed form and confirmed with SciPy's optimiser.

The input adjustment fixture reaches zero residuals (M = IN = Y), so a window
of n rows scores -n log N(0; 0, 0.1) with the static sigma 0.1.

Rerun from this folder:
  /usr/bin/python3 sequential_calibration.py > sequential_calibration.txt
Output lines: sigma <first> <last> <sigma> <score>, input <rows> <score>
(first and last are the scored rows; 17 significant digits).
"""
import numpy as np
from scipy import optimize, stats

# Residuals M - Y of rows 1..8 (index 0 is row 0, not scored).
D = np.array([0.0, 0.3, 0.4, -0.2, 0.5, 0.1, -0.6, 0.2, 0.7])

# The scored rows of every window the tests run.
RANGES = [(1, 2), (3, 6), (7, 8), (1, 4), (5, 8), (3, 7), (8, 8), (1, 8), (1, 1), (2, 6),
          (3, 8)]


def score(sigma, residuals):
    return -np.sum(stats.norm.logpdf(residuals, loc=0.0, scale=sigma))


def main():
    for first, last in RANGES:
        r = D[first:last + 1]
        sigma = np.sqrt(np.mean(r ** 2))
        best = r.size / 2.0 * (np.log(2.0 * np.pi * sigma ** 2) + 1.0)
        check = optimize.minimize_scalar(lambda s: score(s, r), bounds=(0.01, 10.0),
                                         method="bounded", options={"xatol": 1e-12})
        assert abs(check.x - sigma) < 1e-7 and abs(check.fun - best) < 1e-10
        assert abs(score(sigma, r) - best) < 1e-12
        print("sigma", first, last, "%.17g" % sigma, "%.17g" % best)
    for rows in (2, 4):
        print("input", rows, "%.17g" % -np.sum(stats.norm.logpdf(np.zeros(rows), 0.0, 0.1)))


if __name__ == "__main__":
    main()
