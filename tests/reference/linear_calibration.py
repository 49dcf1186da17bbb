#!/usr/bin/python3
"""Optimal parameters and scores of the linear test model's calibrations.

The model y' = a from y(0) = 2 gives modelled values 2 + a t. Measured values
on t = 0..10 are 2 + 0.5 t (noise-free) or 2 + 0.5 t + e with the fixed noise
e below; row 0 is the starting point and is not scored. The normal error
model's score is minus the log likelihood of the residuals of rows 1..10.

  noisefree: sigma fixed at 0.1; the optimum is a = 0.5 with zero residuals.
  noisy:     sigma is calibrated with a; the optimum is the maximum-likelihood
             line through (0, 2) and sigma^2 = RSS / 10.

Both are computed in closed form and confirmed with SciPy's optimiser.
Rerun from this folder:  /usr/bin/python3 linear_calibration.py > linear_calibration.txt
Output lines: <key> <value> (17 significant digits).
"""
import numpy as np
from scipy import optimize, stats

T = np.arange(0.0, 11.0)
E = np.array([0, 0.1, -0.1, 0.05, 0, -0.05, 0.2, -0.2, 0.1, 0, -0.1])


def score(a, sigma, measured):
    modelled = 2.0 + a * T[1:]
    return -np.sum(stats.norm.logpdf(measured[1:], loc=modelled, scale=sigma))


def main():
    clean = 2.0 + 0.5 * T
    noisy = clean + E

    # Noise-free data, sigma 0.1.
    a_clean = np.sum(T[1:] * (clean[1:] - 2.0)) / np.sum(T[1:] ** 2)
    s_clean = score(a_clean, 0.1, clean)
    check = optimize.minimize_scalar(lambda a: score(a, 0.1, clean), bracket=(0.0, 1.0), tol=1e-12)
    assert abs(check.x - a_clean) < 1e-7 and abs(check.fun - s_clean) < 1e-9

    # Noisy data, sigma calibrated too.
    a_noisy = np.sum(T[1:] * (noisy[1:] - 2.0)) / np.sum(T[1:] ** 2)
    residuals = noisy[1:] - (2.0 + a_noisy * T[1:])
    sigma_noisy = np.sqrt(np.sum(residuals ** 2) / residuals.size)
    s_noisy = score(a_noisy, sigma_noisy, noisy)
    check = optimize.minimize(lambda p: score(p[0], p[1], noisy), x0=[0.3, 0.5],
                              method="Nelder-Mead", options={"xatol": 1e-10, "fatol": 1e-12,
                                                             "maxiter": 10000})
    assert abs(check.x[0] - a_noisy) < 1e-6 and abs(check.x[1] - sigma_noisy) < 1e-6
    assert abs(check.fun - s_noisy) < 1e-9

    for key, value in (("noisefree_a", a_clean), ("noisefree_score", s_clean),
                       ("noisy_a", a_noisy), ("noisy_sigma", sigma_noisy),
                       ("noisy_score", s_noisy)):
        print(key, "%.17g" % value)


if __name__ == "__main__":
    main()
