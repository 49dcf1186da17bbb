// Standard normal distribution helpers, normal and truncated-normal deviates,
// the Box-Cox transform, and square matrices held as arrays of row pointers.
//
// These are the small free functions shared by the error models, the samplers
// and the sensitivity analyses. For parametric distributions with their own
// state (and their own seed) use the kOSRandomGenerator family instead.
//
// The random functions (urand, rtnorm, invnormdist, samplerKernel) draw from
// the process-wide generator of rand(); every distribution object reseeds it
// when it is made, so a fixed srand() seed gives a fixed sequence of draws.
// None of these functions prints anything; failures are reported through the
// returned value (DBL_MAX, NaN, null) or the Box-Cox error flag.
#pragma once

// Uniform deviate on [0, 1): rand() / 2^31.
double urand();

// Standard normal distribution function, 0.5 * (1 + erf(x / 1.414213562)).
// The divisor is the ten-digit constant, not the full square root of two;
// stored likelihoods depend on these exact values.
double pnorm(double x);

// Natural logarithm of pnorm. Below -4 it switches to its own closed form,
// which stays finite where pnorm itself would underflow to 0, and where erfc
// underflows too (below about -37.5) through erfc's asymptotic series: finite
// and decreasing down to x = -1e150.
double lpnorm(double x);

// Standard normal quantile by the rational approximation of Abramowitz and
// Stegun 26.2.23 (absolute error below 4.5e-4). A probability outside (0, 1)
// gives DBL_MAX; a NaN probability gives NaN.
double NormalCDFInverse(double p);

// The approximation kernel of NormalCDFInverse for t = sqrt(-2 log q).
double RationalApproximation(double t);

// Normal deviate with the given mean and standard deviation, truncated to
// [*lo, *hi]; a null bound leaves that side open. The draw never leaves its
// bounds. A NaN mean, standard deviation or bound, or a bound whose
// probability is undefined (a standard deviation of 0 with the bound at the
// mean), gives NaN without drawing. When both bound probabilities are equal
// (the whole admissible range lies far in one tail) the bound nearer the mean
// is returned without drawing.
double rtnorm(double mean, double sd, double* lo, double* hi);

// Normal deviate by the Box-Muller transform (the cosine value of the pair).
double invnormdist(double mean, double sd);

// out[i] = invnormdist(means[i], sds[i]) for i = 0..n-1. Note the argument
// order: count, means, output, standard deviations.
void samplerKernel(int n, double* means, double* out, double* sds);

// Box-Cox transform of y = x + lambda2: y itself when lambda1 is exactly 1,
// log(y) when lambda1 is 0, otherwise (y^lambda1 - 1) / lambda1. A y <= 0
// (outside lambda1 = 1) sets *err (when err is not null) and is replaced by
// DBL_MIN, so the result stays finite. *err is never reset: clear it before a
// series of calls and test it afterwards.
double boxcox_transform(double lambda1, double lambda2, double x, bool* err);

// Inverse of boxcox_transform, minus lambda2. A value with no real inverse
// sets *err (when err is not null) and gives 0; *err is never reset.
double boxcox_retransform(double lambda1, double lambda2, double z, bool* err);

// An n by n matrix of zeros as n row pointers; null for n < 1. Release it with
// DeleteMatrix(m, n).
double** AllocMatrix(int n);

// Releases a matrix made by AllocMatrix; a null matrix does nothing.
void DeleteMatrix(double** m, int n);
