#!/usr/bin/python3
"""Reference runs of the restarted Nelder-Mead simplex (AS 47 with the
factorial probe test) on classic test functions, and of the calibration's
simplex rounds built on it.

A second, independent implementation written from the algorithm's
description: a simplex of n+1 vertices (the start last, vertex j one step
along coordinate j), reflection 1, expansion 2, contraction 0.5, shrinking
onto the best vertex, a convergence test every konvge moves on the sum of
squared deviations of the vertex values against reqmin*n, probes of
0.001*step along each coordinate, and restarts with a simplex 1000 times
smaller. Plain Python floats (IEEE doubles), no SciPy needed.

Rerun from this folder:  /usr/bin/python3 nelder_mead.py > nelder_mead.txt
Output lines (whitespace separated, numbers with 17 significant digits):
  minimize <case> <kcount> <icount> <numres> <ifault> <ynewlo> <xmin...>
  phase <case> <tolerance> <maxRounds> <rounds> <final values...>
  round <case> <index> <y> <x...>
"""
import math


def rosenbrock(x):
    a = x[1] - x[0] * x[0]
    b = 1.0 - x[0]
    return 100.0 * a * a + b * b


def powell_quartic(x):
    a = x[0] + 10.0 * x[1]
    b = x[2] - x[3]
    c = x[1] - 2.0 * x[2]
    d = x[0] - x[3]
    return a * a + 5.0 * b * b + (c * c) * (c * c) + 10.0 * ((d * d) * (d * d))


def helical_valley(x):
    if x[0] > 0.0:
        theta = math.atan(x[1] / x[0]) / (2.0 * math.pi)
    elif x[0] < 0.0:
        theta = math.atan(x[1] / x[0]) / (2.0 * math.pi) + 0.5
    else:
        theta = 0.25 if x[1] >= 0.0 else -0.25
    a = x[2] - 10.0 * theta
    b = math.sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0
    return 100.0 * (a * a + b * b) + x[2] * x[2]


def shifted_sphere(x):
    s = 0.0
    for v in x:
        s += (v - 1.0) * (v - 1.0)
    return s


CASES = {
    "rosenbrock": (rosenbrock, [-1.2, 1.0]),
    "powell": (powell_quartic, [3.0, -1.0, 0.0, 1.0]),
    "helical": (helical_valley, [-1.0, 0.0, 0.0]),
    # So many coordinates that the first simplex (n + 1 evaluations) uses up
    # an evaluation limit of 100: with 99 the probe test still runs, with 100
    # the best vertex comes back at once.
    "sphere99": (shifted_sphere, [0.0] * 99),
    "sphere100": (shifted_sphere, [0.0] * 100),
}


class Counted:
    def __init__(self, fn):
        self.fn = fn
        self.calls = 0

    def __call__(self, x):
        self.calls += 1
        return self.fn(list(x))


def first_min(values):
    k = 0
    for i in range(1, len(values)):
        if values[i] < values[k]:
            k = i
    return k


def first_max(values):
    k = 0
    for i in range(1, len(values)):
        if values[i] > values[k]:
            k = i
    return k


def simplex_minimize(fn, start, reqmin, step, konvge, kcount):
    """Returns (xmin, ynewlo, icount, numres, ifault)."""
    n = len(start)
    if reqmin <= 0.0 or n < 1 or konvge < 1:
        return None, None, None, None, 1
    f = Counted(fn)
    base = list(start)
    numres = 0
    jcount = konvge
    size = 1.0
    limit = reqmin * n
    while True:
        verts = []
        for j in range(n):
            v = list(base)
            v[j] = base[j] + size * step[j]
            verts.append(v)
        verts.append(list(base))
        vals = [None] * (n + 1)
        vals[n] = f(base)
        for j in range(n):
            vals[j] = f(verts[j])
        lo = first_min(vals)
        while f.calls < kcount:
            hi = first_max(vals)
            cen = []
            for i in range(n):
                s = 0.0
                for v in verts:
                    s += v[i]
                s -= verts[hi][i]
                cen.append(s / n)
            refl = [cen[i] + 1.0 * (cen[i] - verts[hi][i]) for i in range(n)]
            yr = f(refl)
            if yr < vals[lo]:
                expd = [cen[i] + 2.0 * (refl[i] - cen[i]) for i in range(n)]
                ye = f(expd)
                if ye <= yr:
                    verts[hi], vals[hi] = expd, ye
                else:
                    verts[hi], vals[hi] = refl, yr
            else:
                worse = sum(1 for y in vals if yr < y)
                if worse >= 2:
                    verts[hi], vals[hi] = refl, yr
                elif worse == 0:
                    con = [cen[i] + 0.5 * (verts[hi][i] - cen[i]) for i in range(n)]
                    yk = f(con)
                    if yk > vals[hi]:
                        best = list(verts[lo])
                        for j in range(n + 1):
                            verts[j] = [(verts[j][i] + best[i]) / 2.0 for i in range(n)]
                            vals[j] = f(verts[j])
                        lo = first_min(vals)
                        continue
                    verts[hi], vals[hi] = con, yk
                else:
                    con = [cen[i] + 0.5 * (refl[i] - cen[i]) for i in range(n)]
                    yk = f(con)
                    if yk <= yr:
                        verts[hi], vals[hi] = con, yk
                    else:
                        verts[hi], vals[hi] = refl, yr
            if vals[hi] < vals[lo]:
                lo = hi
            jcount -= 1
            if jcount > 0:
                continue
            if f.calls <= kcount:
                jcount = konvge
                mean = sum(vals) / (n + 1)
                spread = 0.0
                for y in vals:
                    spread += (y - mean) * (y - mean)
                if spread <= limit:
                    break
        xmin = list(verts[lo])
        ynewlo = vals[lo]
        if f.calls > kcount:
            return xmin, ynewlo, f.calls, numres, 2
        fault = 0
        for i in range(n):
            d = 0.001 * step[i]
            xmin[i] += d
            if f(xmin) < ynewlo:
                fault = 2
                break
            xmin[i] = xmin[i] - d - d
            if f(xmin) < ynewlo:
                fault = 2
                break
            xmin[i] += d
        if fault == 0:
            return xmin, ynewlo, f.calls, numres, 0
        base = list(xmin)
        size = 0.001
        numres += 1


def simplex_phase(fn, start, tolerance, max_rounds):
    """The calibration's rounds; returns (rounds as (y, x), final x)."""
    x = list(start)
    scale = 1.0
    rounds = []
    y_prev = None
    x_prev = None
    for r in range(max_rounds):
        step = [scale * (v if v != 0.0 else 0.1) / 5.0 for v in x]
        xmin, y, _, _, fault = simplex_minimize(fn, x, tolerance, step, 10, 100)
        if fault == 1:
            break
        x = xmin
        scale *= 0.99
        rounds.append((y, list(x)))
        if r >= 1:
            if y > y_prev:
                x = x_prev
                break
            if abs(y - y_prev) < tolerance:
                break
        y_prev = y
        x_prev = list(x)
    return rounds, x


def fmt(v):
    return "%.17g" % v


def main():
    for name in ("rosenbrock", "powell", "helical"):
        fn, start = CASES[name]
        for kcount in (500, 50):
            xmin, y, icount, numres, fault = simplex_minimize(
                fn, start, 1e-8, [1.0] * len(start), 10, kcount)
            print("minimize", name, kcount, icount, numres, fault, fmt(y),
                  " ".join(fmt(v) for v in xmin))
    for name in ("sphere99", "sphere100"):
        fn, start = CASES[name]
        xmin, y, icount, numres, fault = simplex_minimize(fn, start, 1e-8, [1.0] * len(start), 10, 100)
        print("minimize", name, 100, icount, numres, fault, fmt(y), " ".join(fmt(v) for v in xmin))
    for name in ("rosenbrock", "powell"):
        fn, start = CASES[name]
        rounds, final = simplex_phase(fn, start, 1e-7, 100)
        print("phase", name, fmt(1e-7), 100, len(rounds), " ".join(fmt(v) for v in final))
        for k, (y, x) in enumerate(rounds):
            print("round", name, k, fmt(y), " ".join(fmt(v) for v in x))


if __name__ == "__main__":
    main()
