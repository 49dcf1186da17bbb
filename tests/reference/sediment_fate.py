#!/usr/bin/python3
"""Reference numbers for the water-sediment fate models oecd_308_A, _B and _C.

An independent implementation of the three models' equations:

* derivatives at fixed parameters and states, evaluated exactly in rational
  arithmetic from the double inputs (so the only error in the compared
  numbers is the model's own rounding), together with the largest term of
  each case, the scale for the rounding tolerance;
* integrations over one day with SciPy's Radau method at tight tolerances
  (rtol 1e-12, atol 1e-12), with the states at hourly and six-hourly times
  (each output interval integrated on its own, ending at the output time).

Type B's penetration depth is computed as the model defines it: in double
precision, with both square roots taken in single precision (numpy.float32).

Rerun from this folder:  /usr/bin/python3 sediment_fate.py > sediment_fate.txt

Output records (whitespace separated, numbers with 17 significant digits):
  deriv <case> <type> <t> p <14 parameters> s <states> d <derivatives> scale <largest term>
  integ <case> <type> p <14 parameters> s <initial states>
  at <case> <t> <states>
Parameters in the order kwpm kspm kspn ksmn kwmc ksmc Koc dKoc focsed D_p D_m
theta Zwc Zs; states in the model's declaration order:
  A, B: Pw Mw Ps Ms CO2 NER Ps0 Ms0
  C:    Pw Mw Ps Ms CO2 NER Ps0 Ps1 Ps2 Ps3 Ms0 Ms1 Ms2 Ms3
"""
from fractions import Fraction

import numpy as np
from scipy.integrate import solve_ivp

PARAMS = ["kwpm", "kspm", "kspn", "ksmn", "kwmc", "ksmc", "Koc", "dKoc", "focsed",
          "D_p", "D_m", "theta", "Zwc", "Zs"]
STATES = {
    "oecd_308_A": ["Pw", "Mw", "Ps", "Ms", "CO2", "NER", "Ps0", "Ms0"],
    "oecd_308_B": ["Pw", "Mw", "Ps", "Ms", "CO2", "NER", "Ps0", "Ms0"],
    "oecd_308_C": ["Pw", "Mw", "Ps", "Ms", "CO2", "NER",
                   "Ps0", "Ps1", "Ps2", "Ps3", "Ms0", "Ms1", "Ms2", "Ms3"],
}


def penetration_depth(p, t):
    """Type B's layer depth, in the model's own floating-point steps."""
    kd = p["Koc"] * p["focsed"] / 100.0
    rho_b = (1.0 - p["theta"]) * 2.5
    q = p["D_p"] / 0.05
    s = float(np.sqrt(np.float32(p["theta"])))
    x = 2.0 * q * s * t / (1.0 + kd * rho_b / p["theta"])
    with np.errstate(invalid="ignore", over="ignore"):
        z = float(np.sqrt(np.float32(x)))
    if z > p["Zs"]:
        z = p["Zs"]
    if t == 0.0 or 0.01 * p["Zs"] > z:
        z = 0.01 * p["Zs"]
    return z


def derivatives(kind, p, y, t, num):
    """Derivatives in the state order of the type, and the largest term.

    num converts a double into the arithmetic used (Fraction for the exact
    derivative records, float for the integrations)."""
    P = {k: num(v) for k, v in p.items()}
    Y = dict(zip(STATES[kind], (num(v) for v in y)))
    kd = P["Koc"] * P["focsed"] / 100
    rho_b = (1 - P["theta"]) * num(2.5)
    a = kd * rho_b / P["theta"] if p["theta"] > 0 else num(0.0)
    dp = P["D_p"] / (a + 1)
    dm = P["D_m"] / (P["dKoc"] * a + 1)
    cwp, cwm = Y["Pw"] / P["Zwc"], Y["Mw"] / P["Zwc"]
    rwp, rwm = P["kwpm"] * Y["Pw"], P["kwmc"] * Y["Mw"]
    rspm, rspn = P["kspm"] * Y["Ps0"], P["kspn"] * Y["Ps0"]
    rsmc, rsmn = P["ksmc"] * Y["Ms0"], P["ksmn"] * Y["Ms0"]

    if kind == "oecd_308_A":
        z = P["Zs"]
        jin_p, jin_m = P["D_p"] * cwp / num(0.05), P["D_m"] * cwm / num(0.05)
        jout_p = dp * (Y["Ps0"] / z) / (z / 2)
        jout_m = dm * (Y["Ms0"] / z) / (z / 2)
    elif kind == "oecd_308_B":
        z = num(penetration_depth(p, t))
        g = (P["Zwc"] + z) / 2
        jin_p, jin_m = P["D_p"] * cwp / g, P["D_m"] * cwm / g
        jout_p = dp * (Y["Ps0"] / z) / g
        jout_m = dm * (Y["Ms0"] / z) / g
    else:
        h = [P["Zs"] * num(f) for f in (1.0 / 15, 2.0 / 15, 4.0 / 15, 8.0 / 15)]
        jin_p, jin_m = P["D_p"] * cwp / (h[0] / 2), P["D_m"] * cwm / (h[0] / 2)
        jout_p = dp * (Y["Ps0"] / h[0]) / (h[0] / 2)
        jout_m = dm * (Y["Ms0"] / h[0]) / (h[0] / 2)

    terms = [rwp, rwm, rspm, rspn, rsmc, rsmn, jin_p, jin_m, jout_p, jout_m]
    d = {
        "Pw": -rwp - jin_p + jout_p,
        "Mw": rwp - rwm - jin_m + jout_m,
        "CO2": rwm + rsmc,
        "NER": rspn + rsmn,
        "Ps": jin_p - jout_p - rspn - rspm,
        "Ms": jin_m - jout_m + rspm - rsmc - rsmn,
        "Ps0": -rspm - rspn + jin_p - jout_p,
        "Ms0": rspm - rsmc - rsmn + jin_m - jout_m,
    }
    if kind == "oecd_308_C":
        for prefix, diff in (("Ps", dp), ("Ms", dm)):
            amount = [Y[prefix + str(i)] for i in range(4)]

            def flux(i, j):
                return diff * (amount[i] / h[i]) / ((h[i] + h[j]) / 2)

            f01, f10, f12, f21, f23, f32 = (flux(0, 1), flux(1, 0), flux(1, 2), flux(2, 1),
                                            flux(2, 3), flux(3, 2))
            terms += [f01, f10, f12, f21, f23, f32]
            d[prefix + "0"] += -f01 + f10
            d[prefix + "1"] = f01 - f10 - f12 + f21
            d[prefix + "2"] = f12 - f21 - f23 + f32
            d[prefix + "3"] = f23 - f32
    return [d[name] for name in STATES[kind]], max(abs(v) for v in terms)


def fmt(values):
    return " ".join("%.17g" % float(v) for v in values)


# Parameter sets: a typical OECD 308 set-up (centimetres, days), the set
# whose sorption terms are known by hand (Kd 0.2, rhoB 1.25, a 0.5), and one
# with strong sorption, fast reactions and no metabolite diffusion.
TYPICAL = dict(kwpm=0.12, kspm=0.08, kspn=0.015, ksmn=0.01, kwmc=0.05, ksmc=0.03, Koc=120.0,
               dKoc=0.6, focsed=2.3, D_p=0.45, D_m=0.3, theta=0.55, Zwc=6.0, Zs=2.5)
HAND = dict(kwpm=0.5, kspm=0.25, kspn=0.125, ksmn=0.0625, kwmc=0.75, ksmc=0.375, Koc=10.0,
            dKoc=1.0, focsed=2.0, D_p=0.3, D_m=0.15, theta=0.5, Zwc=4.0, Zs=15.0)
STRONG = dict(kwpm=3.7, kspm=11.0, kspn=0.9, ksmn=2.2, kwmc=5.1, ksmc=0.7, Koc=5400.0,
              dKoc=2.5, focsed=7.9, D_p=2.3, D_m=0.0, theta=0.07, Zwc=0.8, Zs=9.0)
NO_PORES = dict(TYPICAL, theta=0.0)

STATES_AB = [80.0, 6.5, 12.0, 3.25, 1.5, 2.75, 12.0, 3.25]
STATES_C = [80.0, 6.5, 12.0, 3.25, 1.5, 2.75, 7.0, 3.0, 1.5, 0.5, 2.0, 0.75, 0.375, 0.125]
UNEVEN_AB = [1e-3, 250.0, 0.0, 41.0, 0.0, 0.0, 0.0, 41.0]
UNEVEN_C = [1e-3, 250.0, 0.0, 41.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 9.0, 17.0, 0.0, 15.0]

DERIVATIVE_CASES = []
for kind, states, uneven in (("oecd_308_A", STATES_AB, UNEVEN_AB),
                             ("oecd_308_B", STATES_AB, UNEVEN_AB),
                             ("oecd_308_C", STATES_C, UNEVEN_C)):
    tag = kind[-1]
    DERIVATIVE_CASES += [
        (tag + "_typical", kind, 0.4, TYPICAL, states),
        (tag + "_hand", kind, 0.4, HAND, states),
        (tag + "_strong", kind, 0.4, STRONG, uneven),
    ]
    if kind != "oecd_308_B":
        DERIVATIVE_CASES.append((tag + "_no_pores", kind, 0.4, NO_PORES, states))
# Type B's layer at its smallest (t = 0), growing, and at full depth.
DERIVATIVE_CASES += [
    ("B_start", "oecd_308_B", 0.0, TYPICAL, STATES_AB),
    ("B_growing", "oecd_308_B", 2.7, HAND, STATES_AB),
    ("B_full", "oecd_308_B", 1e6, TYPICAL, STATES_AB),
]

# Integrations over one day from a dose in the water column.
DOSE_AB = [100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
DOSE_C = [100.0] + [0.0] * 13
INTEGRATION_CASES = [
    ("A_day", "oecd_308_A", TYPICAL, DOSE_AB),
    ("B_day", "oecd_308_B", TYPICAL, DOSE_AB),
    ("C_day", "oecd_308_C", TYPICAL, DOSE_C),
    ("A_hand_day", "oecd_308_A", HAND, DOSE_AB),
    ("C_strong_day", "oecd_308_C", STRONG, DOSE_C),
]
OUTPUT_TIMES = [i / 24.0 for i in range(1, 7)] + [0.5, 0.75, 1.0]


def main():
    for name, kind, t, p, y in DERIVATIVE_CASES:
        d, scale = derivatives(kind, p, y, t, Fraction)
        print("deriv %s %s %.17g p %s s %s d %s scale %s" % (
            name, kind, t, fmt(p[k] for k in PARAMS), fmt(y), fmt(d), fmt([scale])))
    for name, kind, p, y0 in INTEGRATION_CASES:
        print("integ %s %s p %s s %s" % (name, kind, fmt(p[k] for k in PARAMS), fmt(y0)))
        # One integration per output interval, so every reported state is a
        # step end point rather than an interpolated value.
        y, t0 = list(y0), 0.0
        for t1 in OUTPUT_TIMES:
            sol = solve_ivp(lambda t, y: derivatives(kind, p, y, t, float)[0], (t0, t1), y,
                            method="Radau", rtol=1e-12, atol=1e-12)
            assert sol.success, sol.message
            y, t0 = list(sol.y[:, -1]), t1
            print("at %s %.17g %s" % (name, t1, fmt(y)))


if __name__ == "__main__":
    main()
