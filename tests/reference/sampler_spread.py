#!/usr/bin/python3
"""How far the samplers' estimates spread over clock-seeded runs.

The sampler tests (tests/analyses/SamplerPosteriorTest.cpp) run each sampler
once, seeded from the clock, and compare the rows after the burn-in with the
posteriors of fixtures M and M2 (mcmc_posterior.txt). This script runs the
same commands many times with a release build and reports, for every
estimate, the mean and the standard deviation over the runs, the largest
miss, and the test's tolerance in units of that standard deviation.

Usage: sampler_spread.py <layoutrunner> <models folder> <runs> <jobs> [command...]
Writes the report to standard output (committed as sampler_spread.txt).
"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

DATA = "time Pw_obs\n0 100\n1 75.28\n2 54.08\n3 41.16\n4 29.02\n5 23.01\n"


def layout(m2):
    extra = '    <parameter name="kwpm" value="0.3"/>\n' if m2 else ""
    return (
        '<layout version="1.0">\n'
        '  <model type="oecd_308_A" id="m1">\n'
        '    <parameter name="kwpm" value="0.3"/><parameter name="kspm" value="0.1"/>\n'
        '    <parameter name="kspn" value="0.01"/><parameter name="ksmn" value="0.01"/>\n'
        '    <parameter name="kwmc" value="0.05"/><parameter name="ksmc" value="0.05"/>\n'
        '    <parameter name="Koc" value="10"/><parameter name="dKoc" value="1"/>\n'
        '    <parameter name="focsed" value="2"/><parameter name="D_p" value="0"/>\n'
        '    <parameter name="D_m" value="0"/><parameter name="theta" value="0.5"/>\n'
        '    <parameter name="Zwc" value="10"/><parameter name="Zs" value="1"/>\n'
        "  </model>\n"
        '  <data src="data.txt" timecol="time"><column>Pw</column></data>\n'
        "  <parameters>\n"
        '    <parameter name="Pw@0" domain="m1" value="100"/>\n' + extra +
        "  </parameters>\n"
        '  <connection sourceobj="m1" sourceport="Pw" destdata="Pw"/>\n'
        '  <evaluation method="Normal">\n'
        '    <compare modelled="Pw" measured="Pw_obs"><settings><sigma>2</sigma></settings>'
        "</compare>\n"
        "  </evaluation>\n"
        '  <solver accuracy="1e-9"/>\n'
        "</layout>\n")


# name, fixture M2?, command, the tests' tolerances
CASES = [
    ("MCMC M 3000 1000", False, ["MCMC", "s.txt", "3000", "1000"]),
    ("MCMC M 3000 0", False, ["MCMC", "s.txt", "3000", "0"]),
    ("MCMC M2 6000 2000", True, ["MCMC", "s.txt", "6000", "2000"]),
    ("MCMC_HAARIO M 3000 1000", False, ["MCMC_HAARIO", "s.txt", "3000", "1000"]),
    ("MCMC_HAARIO M 3000 0", False, ["MCMC_HAARIO", "s.txt", "3000", "0"]),
    ("MCMC_HAARIO M2 6000 2000", True, ["MCMC_HAARIO", "s.txt", "6000", "2000"]),
]
REFERENCE = {"M mean": 100.4125604, "M sd": 1.860316411,
             "M2 mean Pw@0": 101.7322596, "M2 mean kwpm": 0.3067092128,
             "M2 sd Pw@0": 3.736454518, "M2 sd kwpm": 0.01638560536,
             "M2 correlation": 0.8632611053}
# estimate -> (reference, tolerance, relative?)
TOLERANCES = {
    False: {"mean Pw@0": ("M mean", 0.4, False), "sd Pw@0": ("M sd", 0.15, True)},
    True: {"mean Pw@0": ("M2 mean Pw@0", 0.75, False), "mean kwpm": ("M2 mean kwpm", 0.003, False),
           "sd Pw@0": ("M2 sd Pw@0", 0.15, True), "sd kwpm": ("M2 sd kwpm", 0.15, True),
           "correlation": ("M2 correlation", 0.06, False)},
}


def one_run(program, models, m2, command):
    with tempfile.TemporaryDirectory() as work:
        os.symlink(models, os.path.join(work, "models"))
        with open(os.path.join(work, "data.txt"), "w") as f:
            f.write(DATA)
        with open(os.path.join(work, "layout.xml"), "w") as f:
            f.write(layout(m2))
        subprocess.run([program, "layout.xml"] + command, cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "s.txt")) as f:
            names = f.readline().rstrip("\n").split("\t")
            rows = [line.rstrip("\n").split("\t") for line in f]
    burn = names.index("burn_in")
    after = np.array([[float(v) for v in r[:burn]] for r in rows if r[burn] == "1"])
    pw0 = after[:, names.index("Pw@0_m1_")]
    result = {"mean Pw@0": pw0.mean(), "sd Pw@0": pw0.std(ddof=1)}
    if m2:
        kwpm = after[:, names.index("kwpm")]
        result.update({"mean kwpm": kwpm.mean(), "sd kwpm": kwpm.std(ddof=1),
                       "correlation": np.corrcoef(pw0, kwpm)[0, 1]})
    return result


def main():
    program, models, runs, jobs = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3]), int(
        sys.argv[4])
    wanted = sys.argv[5:]
    print("# %d clock-seeded runs per command; spread = standard deviation over the runs;" % runs)
    print("# tolerance/spread = the tests' tolerance in spreads (relative estimates: the tolerance")
    print("# times the reference); worst = the largest miss of any run, in spreads.")
    for name, m2, command in CASES:
        if wanted and command[0] not in wanted:
            continue
        with ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda _: one_run(program, models, m2, command), range(runs)))
        for estimate, (key, tolerance, relative) in TOLERANCES[m2].items():
            values = np.array([r[estimate] for r in results])
            ref = REFERENCE[key]
            allowed = tolerance * ref if relative else tolerance
            spread = values.std(ddof=1)
            print("%-26s %-12s mean %.6g  reference %.6g  spread %.4g  tolerance/spread %.1f  "
                  "worst %.1f  bias/spread %.2f" % (
                      name, estimate, values.mean(), ref, spread, allowed / spread,
                      np.abs(values - ref).max() / spread, (values.mean() - ref) / spread))
        sys.stdout.flush()


main()
