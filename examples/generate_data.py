#!/usr/bin/python3
"""Makes the example's measurements: oecd_308_data.txt.

The data are simulated, so that a calibration can be compared with the truth.
A water-sediment system of the oecd_308_A type (one sediment layer) starts
with 100 % of the applied parent compound in the water column; its parent
and metabolite in water (Pw, Mw) and in sediment (Ps, Ms) are computed at 15
sampling days over 100 days with SciPy's Radau integrator at tight
tolerances, from the true parameter values below (the values of
oecd_308_A.xml). Each value then gets normal noise of standard deviation
NOISE_SD (% of applied), drawn with numpy's default generator from SEED, and
is rounded to two decimals. A noisy value below the limit of quantification
LOQ is reported as LOQ: the error model of the layouts counts such values as
censored (below the limit, value unknown).

Rerun from this folder:  /usr/bin/python3 generate_data.py
(needs NumPy and SciPy; the result is the committed oecd_308_data.txt).
"""
import numpy as np
from scipy.integrate import solve_ivp

TRUE_VALUES = {
    # calibrated in the example: first-order rates (1/day), diffusion (cm2/day)
    "kwpm": 0.05, "kspm": 0.03, "kwmc": 0.04, "ksmc": 0.02, "D_p": 0.005, "D_m": 0.005,
    # fixed: further rates (1/day), sorption, sediment and system geometry (cm)
    "kspn": 0.01, "ksmn": 0.005, "Koc": 50.0, "dKoc": 0.5, "focsed": 2.0,
    "theta": 0.6, "Zwc": 6.0, "Zs": 2.5,
}
DAYS = [0, 0.25, 1, 2, 4, 7, 10, 14, 21, 30, 42, 56, 70, 84, 100]
NOISE_SD = 1.5
LOQ = 0.5
SEED = 308
APPLIED = 100.0


def derivatives(t, y, p):
    """oecd_308_A: states Pw, Mw, Ps, Ms, CO2, NER, Ps0, Ms0."""
    pw, mw, ps, ms, co2, ner, ps0, ms0 = y
    kd = p["Koc"] * p["focsed"] / 100.0
    rho_b = (1.0 - p["theta"]) * 2.5
    a = kd * rho_b / p["theta"]
    dp_sorbed = p["D_p"] / (a + 1.0)
    dm_sorbed = p["D_m"] / (p["dKoc"] * a + 1.0)
    z = p["Zs"]
    # exchange between the water column and the sediment layer
    jin_p = p["D_p"] * (pw / p["Zwc"]) / 0.05
    jin_m = p["D_m"] * (mw / p["Zwc"]) / 0.05
    jout_p = dp_sorbed * (ps0 / z) / (z / 2.0)
    jout_m = dm_sorbed * (ms0 / z) / (z / 2.0)
    # reactions
    r_wp = p["kwpm"] * pw
    r_wm = p["kwmc"] * mw
    r_spm = p["kspm"] * ps0
    r_spn = p["kspn"] * ps0
    r_smc = p["ksmc"] * ms0
    r_smn = p["ksmn"] * ms0
    d_ps0 = -r_spm - r_spn + jin_p - jout_p
    d_ms0 = r_spm - r_smc - r_smn + jin_m - jout_m
    return [-r_wp - jin_p + jout_p, r_wp - r_wm - jin_m + jout_m, d_ps0, d_ms0,
            r_wm + r_smc, r_spn + r_smn, d_ps0, d_ms0]


def measure(simulated, seed):
    """The measurements of simulated values: normal noise of NOISE_SD drawn
    from seed, rounded to two decimals, LOQ for a value below it."""
    rng = np.random.default_rng(seed)
    measured = np.round(simulated + rng.normal(0.0, NOISE_SD, simulated.shape), 2)
    return np.maximum(measured, LOQ)


def main():
    start = [APPLIED, 0, 0, 0, 0, 0, 0, 0]
    solution = solve_ivp(derivatives, (DAYS[0], DAYS[-1]), start, args=(TRUE_VALUES,),
                         method="Radau", rtol=1e-10, atol=1e-10, t_eval=DAYS)
    if not solution.success:
        raise SystemExit(solution.message)
    measured = measure(solution.y[:4], SEED)  # Pw, Mw, Ps, Ms
    with open("oecd_308_data.txt", "w") as out:
        out.write("time\tPw_obs\tMw_obs\tPs_obs\tMs_obs\n")
        for i, day in enumerate(DAYS):
            out.write("%g\t%s\n" % (day, "\t".join("%.2f" % v for v in measured[:, i])))


if __name__ == "__main__":
    main()
