#!/usr/bin/python3
"""Posteriors of the sampler fixtures M and M2, for the sampler tests.

Fixture M: one water-sediment model without exchange (diffusion 0), so the
parent in water decays as Pw(t) = Pw@0 * exp(-kwpm * t), measured at
t = 1..5 (row 0 is the starting point and is not scored) with normal errors
of sigma 2. With a flat prior the posterior of Pw@0 (kwpm = 0.3 fixed) is
normal with the least-squares mean and sd sigma / sqrt(sum e^2).
Fixture M2 also samples kwpm; its posterior is integrated on a grid of
+-10 standard deviations around the least-squares point.

Writes mcmc_posterior.txt (name value per line).
"""
import numpy as np

t = np.arange(1.0, 6.0)
y = np.array([75.28, 54.08, 41.16, 29.02, 23.01])
sigma = 2.0


def nll(p0, k):
    m = p0 * np.exp(-k * t)
    return np.sum(0.5 * np.log(2 * np.pi * sigma**2) + (y - m) ** 2 / (2 * sigma**2))


e = np.exp(-0.3 * t)
m_mean = np.sum(y * e) / np.sum(e * e)
m_sd = sigma / np.sqrt(np.sum(e * e))

# M2: a coarse look for the mode, then the grid.
from scipy.optimize import minimize

fit = minimize(lambda v: nll(v[0], v[1]), [100.0, 0.3], method="Nelder-Mead",
               options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 10000})
p_hat, k_hat = fit.x
# Widths from the inverse Hessian of the negative log likelihood.
h = 1e-4
def d2(f, x, i, j):
    x = np.array(x, dtype=float)
    ei = np.zeros(2); ej = np.zeros(2)
    ei[i] = h * max(1.0, abs(x[i])); ej[j] = h * max(1.0, abs(x[j]))
    return (f(x + ei + ej) - f(x + ei - ej) - f(x - ei + ej) + f(x - ei - ej)) / (4 * ei[i] * ej[j])
f = lambda v: nll(v[0], v[1])
H = np.array([[d2(f, fit.x, i, j) for j in range(2)] for i in range(2)])
cov = np.linalg.inv(H)
sd0 = np.sqrt(np.diag(cov))
P = np.linspace(p_hat - 10 * sd0[0], p_hat + 10 * sd0[0], 801)
K = np.linspace(k_hat - 10 * sd0[1], k_hat + 10 * sd0[1], 801)
PP, KK = np.meshgrid(P, K, indexing="ij")
M = PP[..., None] * np.exp(-KK[..., None] * t)
L = -np.sum((y - M) ** 2, axis=-1) / (2 * sigma**2)
w = np.exp(L - L.max())
w /= w.sum()
mp = np.sum(w * PP); mk = np.sum(w * KK)
sp = np.sqrt(np.sum(w * (PP - mp) ** 2)); sk = np.sqrt(np.sum(w * (KK - mk) ** 2))
rho = np.sum(w * (PP - mp) * (KK - mk)) / (sp * sk)

with open("mcmc_posterior.txt", "w") as out:
    out.write("M_eval_at_100 %.10g\n" % nll(100.0, 0.3))
    out.write("M_mean %.10g\nM_sd %.10g\n" % (m_mean, m_sd))
    out.write("M2_mean_Pw0 %.10g\nM2_mean_kwpm %.10g\n" % (mp, mk))
    out.write("M2_sd_Pw0 %.10g\nM2_sd_kwpm %.10g\nM2_correlation %.10g\n" % (sp, sk, rho))
