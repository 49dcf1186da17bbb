#!/usr/bin/python3
"""Makes the measurements of the sequential example: oecd_308_cooled_data.txt.

A water-sediment study of the oecd_308_A type (one sediment layer), as in
generate_data.py, but with a change of temperature: the system is incubated
at 20 degrees C up to the sampling of day 30, then at 10 degrees C until
day 100. The four transformation rates that oecd_308_cooled.xml fits halve
at day 30 (a Q10 of 2); diffusion, sorption, the formation of bound residues
and the geometry stay as they are.

True values (rates in 1/day, diffusion in cm2/day):

    parameter   days 0-30   days 30-100
    kwpm        0.05        0.025
    kspm        0.03        0.015
    kwmc        0.04        0.02
    ksmc        0.02        0.01
    D_p         0.005       0.005
    D_m         0.005       0.005

Days 0-30 are the values of oecd_308_A.xml (generate_data.TRUE_VALUES); the
fixed parameters are those of that file in both periods.

The system starts with 100 % of applied parent in the water column and is
integrated with the model of generate_data.py (its derivatives) and SciPy's
Radau integrator at tight tolerances: to day 30 with the warm values, then
from the state of day 30 with the cooled ones. Parent and metabolite in water
and sediment (Pw, Mw, Ps, Ms) at the 18 sampling days then get normal noise
of standard deviation NOISE_SD (1.5 % of applied), drawn with numpy's default
generator from SEED = 1020, and are rounded to two decimals; a value below
the limit of quantification LOQ (0.5 %) is reported as LOQ.

The column `cooled` is 0 up to day 30 and 1 after it. SEQ_CAL starts a new
window at the first row whose flag is not 0 after a row whose flag is 0 (day
35) and runs that window from the row before it (day 30), from the state in
which the best run of the first window ended. The first window fits days
0-30, the second days 30-100: the same split as the change of the rates.

Rerun from this folder:  /usr/bin/python3 generate_cooled_data.py
(needs NumPy and SciPy; the result is the committed oecd_308_cooled_data.txt).
"""
import sys

import numpy as np
from scipy.integrate import solve_ivp

sys.dont_write_bytecode = True  # no __pycache__ beside the example
from generate_data import APPLIED, TRUE_VALUES, derivatives, measure

DAYS = [0, 0.25, 1, 2, 4, 7, 10, 14, 21, 30, 35, 42, 49, 56, 63, 70, 84, 100]
COOLING_DAY = 30  # last sampling at 20 degrees C
Q10_FACTOR = 0.5  # rates at 10 degrees C relative to 20 degrees C: Q10 of 2
COOLED_RATES = ("kwpm", "kspm", "kwmc", "ksmc")
SEED = 1020

WARM = dict(TRUE_VALUES)
COOLED = dict(WARM, **{name: WARM[name] * Q10_FACTOR for name in COOLED_RATES})


def integrate(start, days, values):
    """The states at days (the first of them is the start) from start."""
    solution = solve_ivp(derivatives, (days[0], days[-1]), start, args=(values,),
                         method="Radau", rtol=1e-10, atol=1e-10, t_eval=days)
    if not solution.success:
        raise SystemExit(solution.message)
    return solution.y


def main():
    warm_days = [d for d in DAYS if d <= COOLING_DAY]
    cooled_days = [d for d in DAYS if d >= COOLING_DAY]
    warm = integrate([APPLIED, 0, 0, 0, 0, 0, 0, 0], warm_days, WARM)
    cooled = integrate(warm[:, -1], cooled_days, COOLED)
    # Day 30 ends the warm period and starts the cooled one: taken once.
    measured = measure(np.hstack([warm, cooled[:, 1:]])[:4], SEED)  # Pw, Mw, Ps, Ms
    with open("oecd_308_cooled_data.txt", "w") as out:
        out.write("time\tcooled\tPw_obs\tMw_obs\tPs_obs\tMs_obs\n")
        for i, day in enumerate(DAYS):
            flag = 1 if day > COOLING_DAY else 0
            out.write("%g\t%d\t%s\n" % (day, flag, "\t".join("%.2f" % v for v in measured[:, i])))


if __name__ == "__main__":
    main()
