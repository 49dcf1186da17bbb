#!/usr/bin/python3
"""Best rates and score of each window of the shipped sequential example.

examples/oecd_308_cooled.xml fits the four transformation rates of the
oecd_308_A model to examples/oecd_308_cooled_data.txt in two windows: rows
0-9 (days 0-30, scored rows 1-9) from the initial values, and rows 9-17
(days 30-100, scored rows 10-17) from the state at day 30 of the first
window's optimum. The score of a window is minus the log likelihood of the
layout's error model: normal with sigma 1.5 on every measured value above
the limit of quantification 0.5, and the normal probability of lying at or
below 0.5 for a value reported at the limit.

The model is that of examples/generate_data.py (its derivatives), integrated
with SciPy's Radau at tight tolerances; the optimum is found with SciPy's
Nelder-Mead from the layout's values, restarted until the score no longer
changes. The rates are accurate to about 1e-6, the scores to about 1e-8
(relative).

Rerun from this folder:
  /usr/bin/python3 cooled_sequential.py > cooled_sequential.txt
Output lines: window <first> <last> <kwpm> <kspm> <kwmc> <ksmc> <score>
(first and last: the window's start row and last row, as SEQ_CAL prints them).
"""
import os
import sys

import numpy as np
from scipy.integrate import solve_ivp
from scipy.optimize import minimize
from scipy.stats import norm

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
sys.dont_write_bytecode = True  # no __pycache__ in examples/
sys.path.insert(0, EXAMPLES)
from generate_data import TRUE_VALUES, derivatives  # noqa: E402

NAMES = ["kwpm", "kspm", "kwmc", "ksmc"]
START = [0.05, 0.03, 0.04, 0.02]  # the values of oecd_308_cooled.xml
WINDOWS = [(0, 9), (9, 17)]
SIGMA = 1.5
LOQ = 0.5

DATA = np.loadtxt(os.path.join(EXAMPLES, "oecd_308_cooled_data.txt"), skiprows=1)
DAYS = DATA[:, 0]
MEASURED = DATA[:, 2:6]  # Pw_obs, Mw_obs, Ps_obs, Ms_obs


def simulate(rates, state, first, last):
    """The states at the days of rows first..last, from state at row first."""
    values = dict(TRUE_VALUES, **dict(zip(NAMES, rates)))
    days = DAYS[first:last + 1]
    solution = solve_ivp(derivatives, (days[0], days[-1]), state, args=(values,),
                         method="Radau", rtol=1e-11, atol=1e-11, t_eval=days)
    assert solution.success, solution.message
    return solution.y


def score(rates, state, first, last):
    if min(rates) < 0.0:
        return np.inf
    modelled = simulate(rates, state, first, last)[:4, 1:].T
    measured = MEASURED[first + 1:last + 1]
    terms = np.where(measured <= LOQ, norm.logcdf((LOQ - modelled) / SIGMA),
                     norm.logpdf(modelled - measured, scale=SIGMA))
    return -np.sum(terms)


def main():
    state = [100.0, 0, 0, 0, 0, 0, 0, 0]
    for first, last in WINDOWS:
        best = minimize(score, START, args=(state, first, last), method="Nelder-Mead",
                        options={"xatol": 1e-10, "fatol": 1e-10, "maxfev": 5000})
        for _ in range(5):
            again = minimize(score, best.x, args=(state, first, last), method="Nelder-Mead",
                             options={"xatol": 1e-10, "fatol": 1e-10, "maxfev": 5000})
            if again.fun >= best.fun - 1e-10:
                break
            best = again
        print("window", first, last, " ".join("%.10g" % v for v in best.x), "%.12g" % best.fun)
        state = simulate(best.x, state, first, last)[:, -1]


if __name__ == "__main__":
    main()
