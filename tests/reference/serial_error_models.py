#!/usr/bin/python3
"""Reference values of the AR(1) error model with skew exponential power
innovations and of the oscillating error model, computed independently:

- the skew exponential power density written out from its formula and
  checked here against scipy.stats.norm (beta 0, xi 1) and
  scipy.stats.laplace (beta 1, xi 1, unit variance), its mass, mean and
  variance integrated with scipy.integrate.quad;
- the AR(1) score (Box-Cox residuals, innovations e - fi * p, heteroscedastic
  scale, Jacobian term) and the oscillator's score, debug lines and series
  re-implemented from their recursions.

Rerun from this folder:  /usr/bin/python3 serial_error_models.py > serial_error_models.txt
Output lines (whitespace separated, numbers with 17 significant digits):
  <key> <value>                        scores and series values
  sep_law <beta> <xi> <mass> <mean> <variance>
  sep_point <beta> <xi> <residual> <score of a one-row table>
  debug <key> <line index> <line>      a debug-file line, tabs as written
"""
import math

import numpy as np
from scipy import integrate, stats
from scipy.special import gamma

DBL_MIN = 2.2250738585072014e-308


def out(key, *values):
    print(key + "".join(" %.17g" % v for v in values))


# ---- skew exponential power law (location 0, scale 1) ----------------------

def sep_logpdf(z, beta, xi):
    b1 = 1.0 + beta
    g3 = gamma(1.5 * b1)
    g1 = gamma(0.5 * b1)
    m1 = gamma(b1) / math.sqrt(g3 * g1)
    mu_xi = m1 * (xi - 1.0 / xi)
    sigma_xi = math.sqrt((1.0 - m1 * m1) * (xi * xi + 1.0 / (xi * xi)) + 2.0 * m1 * m1 - 1.0)
    omega = math.sqrt(g3) / (b1 * g1 ** 1.5)
    c = (g3 / g1) ** (1.0 / b1)
    s = mu_xi + sigma_xi * z
    a = s * xi ** (-1.0 if s >= 0 else 1.0)
    return (math.log(2.0 * sigma_xi / (xi + 1.0 / xi)) + math.log(omega)
            - c * abs(a) ** (2.0 / b1))


for z in (-3.0, -0.5, 0.0, 1.25, 4.0):
    assert abs(sep_logpdf(z, 0.0, 1.0) - stats.norm.logpdf(z)) < 1e-13
    assert abs(sep_logpdf(z, 1.0, 1.0) - stats.laplace.logpdf(z, 0, 1 / math.sqrt(2))) < 1e-13

LAWS = [(0.0, 1.0), (0.5, 2.0), (-0.5, 0.7), (1.0, 1.5)]
for beta, xi in LAWS:
    f = lambda z, k: z ** k * math.exp(sep_logpdf(z, beta, xi))
    # The mode of a skewed law lies off 0: split there so quad sees the kink.
    moments = [sum(integrate.quad(f, lo, hi, args=(k,), epsabs=1e-13, epsrel=1e-13, limit=200)[0]
                   for lo, hi in ((-math.inf, -2.0), (-2.0, 0.0), (0.0, 2.0), (2.0, math.inf)))
               for k in (0, 1, 2)]
    mass, mean = moments[0], moments[1]
    variance = moments[2] - mean * mean
    assert abs(mass - 1) < 1e-9 and abs(mean) < 1e-9 and abs(variance - 1) < 1e-9
    out("sep_law", beta, xi, mass, mean, variance)


# ---- AR(1) with skew exponential power innovations --------------------------

def boxcox(l1, l2, x):
    s = x + l2
    if l1 == 1:
        return s
    if not s > 0:
        s = DBL_MIN
    return math.log(s) if l1 == 0 else (s ** l1 - 1) / l1


def arsep_score(rows, beta=0.0, xi=1.0, fi=0.0, sigma_0=1.0, sigma_1=0.0, mu=1.0,
                lambda_1=1.0, lambda_2=0.0):
    """rows: (y, m) pairs; y None for a row without measurement."""
    if not xi > 0:
        return 1.7976931348623157e308
    measured = [y for y, m in rows if y is not None]
    jac = 0.0
    for y in measured:
        if not y + lambda_2 > 0:
            jac = 0.0
            break
        jac += math.log(y + lambda_2)
    ll = (lambda_1 - 1) * jac
    p = 0.0
    for y, m in rows:
        if y is None:
            continue
        e = boxcox(lambda_1, lambda_2, y) - boxcox(lambda_1, lambda_2, m)
        b = boxcox(lambda_1, lambda_2, m)
        s = sigma_0 + sigma_1 * (b if b > 0 else 0.0) ** mu
        if s <= 0:
            s = 1.0
        ll += sep_logpdf((e - fi * p) / s, beta, xi) - math.log(s)
        p = e
    return -ll if math.isfinite(ll) else 1.7976931348623157e308


# Rows 1-3 of the test table (row 0 is the dummy the evaluator never scores).
ROWS = [(2.0, 2.5), (3.25, 3.0), (2.0, 3.0)]
GAPPED = [(2.0, 2.5), (None, 3.0), (2.0, 3.0)]
CASE = dict(beta=0.5, xi=2.0, fi=0.5, sigma_0=0.5, sigma_1=0.2, mu=1.5)
out("arsep_defaults", arsep_score(ROWS))
assert abs(arsep_score(ROWS) - sum(-stats.norm.logpdf(y - m) for y, m in ROWS)) < 1e-12
out("arsep_laplace", arsep_score(ROWS, beta=1.0))
assert abs(arsep_score(ROWS, beta=1.0)
           - sum(-stats.laplace.logpdf(y - m, 0, 1 / math.sqrt(2)) for y, m in ROWS)) < 1e-12
out("arsep_beta05_xi2", arsep_score(ROWS, beta=0.5, xi=2.0))
out("arsep_full", arsep_score(ROWS, **CASE))
out("arsep_sigma0_negative", arsep_score(ROWS, sigma_0=-1.0))
out("arsep_gap_fi05", arsep_score(GAPPED, fi=0.5))
out("arsep_scale4", arsep_score([(4.0, 3.0)], sigma_1=1.0))
out("arsep_far", arsep_score([(43.0, 3.0)]))
# Box-Cox at lambda_1 0.5 with the Jacobian term, and a shift lambda_2.
out("arsep_boxcox", arsep_score(ROWS, fi=0.3, sigma_1=0.5, lambda_1=0.5, lambda_2=1.0))
# A non-positive shifted measurement leaves J at 0; the rest is scored as usual.
out("arsep_jacobian_stopped", arsep_score([(2.0, 2.5), (-1.0, 3.0), (2.0, 3.0)], lambda_1=0.5))

for beta, xi in LAWS:
    for e in (-2.5, -0.3, 0.0, 0.7, 3.0):
        out("sep_point", beta, xi, e, -sep_logpdf(e, beta, xi))


# ---- oscillating error model: score and debug lines -------------------------

def oscillator_score(t, resid, driver, from_row, to_row, m=1.0, c=0.5, k=1.0, sigma=1.0):
    """resid[r] = modelled - measured (None: no measurement); returns the score
    and the debug lines."""
    x_prev = v_prev = t_prev = u_prev = x_prev2 = u_prev2 = 0.0
    ll = 0.0
    lines = []
    for r in range(from_row, to_row):
        if resid[r] is None:
            continue
        x = resid[r]
        u = driver[r]
        dt = t[r] - t_prev
        if dt == 0:
            dt = 1.0
        x2, u2 = x_prev2, u_prev2
        x_prev2, u_prev2 = x_prev, u_prev
        v = a = kick = None
        if r > from_row:
            v = (x - x_prev) / dt
        if r > from_row + 1:
            a = (v - v_prev) / dt
            kick = m * a + (c + dt) * v_prev + k * x2
        if r > from_row + 2 and u2 > 0:
            term = stats.norm.logpdf(abs(kick) / u2, 0, sigma)
            ll += term
            lines.append("\t".join("%f" % q for q in
                                   (t[r], x2, v_prev, a, kick, term, u, sigma, m, c, k)))
        if v is not None:
            v_prev = v
        x_prev, t_prev, u_prev = x, t[r], u
    return -ll, lines


T10 = list(range(10))
score, lines = oscillator_score(T10, [0.5] * 10, [1.0] * 10, 1, 10)
out("osc_constant", score)
for i, line in enumerate(lines):
    print("debug osc_constant %d %s" % (i, line))
out("osc_zero", oscillator_score(T10, [0.0] * 10, [1.0] * 10, 1, 10)[0])

T8 = [0, 1, 2, 4, 5, 7, 8, 10]
R8 = [0.0, 0.2, -0.1, 0.4, 0.3, -0.2, 0.1, 0.25]
U8 = [1.0, 1.0, 2.0, 0.5, 1.0, 0.0, 1.5, 1.0]
P8 = dict(m=2.0, c=0.3, k=1.5, sigma=0.7)
score, lines = oscillator_score(T8, R8, U8, 1, 8, **P8)
out("osc_driver", score)
for i, line in enumerate(lines):
    print("debug osc_driver %d %s" % (i, line))


# A row without measurement is skipped: the next one differences against the
# last measured row over the time between them.
R8_GAP = list(R8)
R8_GAP[3] = None
score, lines = oscillator_score(T8, R8_GAP, U8, 1, 8, **P8)
out("osc_gap", score)
for i, line in enumerate(lines):
    print("debug osc_gap %d %s" % (i, line))
# Rows are counted from `from` by number, not by measured rows: a range
# starting at row 2 scores from row 5 on; when row 1, the first of the range,
# has no measurement, row 4 is still scored (counting measured rows would
# start at row 5), so the score equals that of the full range.
out("osc_from2", oscillator_score(T8, R8, U8, 2, 8, **P8)[0])
R8_FIRST = list(R8)
R8_FIRST[1] = None
out("osc_first_unmeasured", oscillator_score(T8, R8_FIRST, U8, 1, 8, **P8)[0])


def oscillator_score_product(t, resid, driver, from_row, to_row, m, c, k, sigma):
    """The same score with damping c * dt, as a wrong reading would have it."""
    x_prev = v_prev = t_prev = u_prev = x_prev2 = u_prev2 = 0.0
    ll = 0.0
    for r in range(from_row, to_row):
        x, u = resid[r], driver[r]
        dt = t[r] - t_prev or 1.0
        x2, u2 = x_prev2, u_prev2
        x_prev2, u_prev2 = x_prev, u_prev
        v = (x - x_prev) / dt if r > from_row else None
        if r > from_row + 1:
            kick = m * (v - v_prev) / dt + c * dt * v_prev + k * x2
        if r > from_row + 2 and u2 > 0:
            ll += stats.norm.logpdf(abs(kick) / u2, 0, sigma)
        if v is not None:
            v_prev = v
        x_prev, t_prev, u_prev = x, t[r], u
    return -ll


out("osc_driver_product_damping", oscillator_score_product(T8, R8, U8, 1, 8, **P8))


# ---- oscillating error model: series ----------------------------------------

def oscillator_series(t, mhat, y, m, c, k, single=True):
    """YP without forcing (sigma so small that the draws do not show)."""
    if single:
        omega = float(np.sqrt(np.float32(k / m), dtype=np.float32))
    else:
        omega = math.sqrt(k / m)
    hmax = (6.283185307179586 / omega) / 50
    x_prev = v_prev = t_prev = 0.0
    yp, steps = [], []
    for r in range(len(t)):
        dt = t[r] - t_prev
        if y[r] is not None:
            yp.append(y[r])
            x = y[r] - mhat[r]
            v = 0.0
            if r > 0:
                v = (x - x_prev) / (dt if dt != 0 else 1.0)
            steps.append(0)
        else:
            n, h = 1, dt
            if dt > hmax:
                n = int(dt / hmax) + 1
                h = dt / n
            for _ in range(n):
                acc = (0.0 - k * x_prev - (c + h) * v_prev) / m
                v = v_prev + acc * h
                x = x_prev + v * h
                x_prev, v_prev = x, v
            yp.append(mhat[r] + x)
            steps.append(n)
        t_prev, x_prev, v_prev = t[r], x, v
    return yp, steps, hmax


HMAX = 2 * math.pi / 50
TS = [0.0, 0.1, 0.1 + 2.5 * HMAX, 0.2 + 2.5 * HMAX]
MS = [2.0] * 4
YS = [3.0, 2.9, None, None]
for name, c in (("osc_series", 0.5), ("osc_series_c0", 0.0)):
    yp, steps, hmax = oscillator_series(TS, MS, YS, 1.0, c, 1.0)
    assert hmax == HMAX and steps == [0, 0, 3, 1]
    out(name, *yp)

# k = 2: the single-precision frequency is below the double one by 1.7e-8
# relative, so a time step halfway between 3 largest sub-steps of each takes
# 3 sub-steps in single precision and would take 4 in double.
h_single = oscillator_series([0.0], [2.0], [3.0], 1.0, 0.5, 2.0)[2]
h_double = oscillator_series([0.0], [2.0], [3.0], 1.0, 0.5, 2.0, single=False)[2]
t1 = 1.5 * (h_single + h_double)
yp, steps, _ = oscillator_series([0.0, t1], [2.0, 2.0], [3.0, None], 1.0, 0.5, 2.0)
assert steps == [0, 3]
assert oscillator_series([0.0, t1], [2.0, 2.0], [3.0, None], 1.0, 0.5, 2.0, single=False)[1] == [0, 4]
out("osc_series_single", t1, yp[1])
