#include "numerics/normal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The ten-digit square root of two that the distribution functions divide by.
const double kSqrt2Short = 1.414213562;
const double kTwoPi = 6.283185307179586;
const double kSqrtPi = 1.7724538509055160;

// log(erfc(z)) for the tail form of lpnorm. While erfc(z) is a normal number
// it is taken as it is; beyond (z above about 26.5) erfc underflows to
// subnormals and then 0, whose logarithm -inf would score every far censored
// value alike. There its asymptotic series takes over,
//   erfc(z) = exp(-z^2) / (z sqrt(pi)) (1 - 1/(2z^2) + 3/(4z^4) - 15/(8z^6) ...),
// whose first omitted term, 105/(16 z^8), is below 1e-10 at the switch.
double logErfcTail(double z) {
  const double value = std::erfc(z);
  if (value >= DBL_MIN) return std::log(value);
  const double w = 1.0 / (z * z);
  return -z * z - std::log(z * kSqrtPi) + std::log1p(w * (-0.5 + w * (0.75 - w * 1.875)));
}

}  // namespace

double urand() { return std::rand() / 2147483648.0; }

double pnorm(double x) { return 0.5 * (1.0 + std::erf(x / kSqrt2Short)); }

double lpnorm(double x) {
  // Far in the lower tail log(pnorm(x)) loses all precision (pnorm underflows
  // through 1 + erf); this form keeps a usable, finite slope there, down to
  // x = -1e150 and beyond.
  if (x < -4.0) {
    return (std::log(0.5) - x * x / 2.0 + logErfcTail(-x / kSqrt2Short) - 2.0) / 1.964;
  }
  return std::log(pnorm(x));
}

double RationalApproximation(double t) {
  const double c0 = 2.515517, c1 = 0.802853, c2 = 0.010328;
  const double d0 = 1.432788, d1 = 0.189269, d2 = 0.001308;
  return t - ((c2 * t + c1) * t + c0) / (((d2 * t + d1) * t + d0) * t + 1.0);
}

double NormalCDFInverse(double p) {
  if (p <= 0.0 || p >= 1.0) return DBL_MAX;
  if (std::isnan(p)) return p;
  // The approximation covers the lower half; the upper half by symmetry.
  if (p < 0.5) return -RationalApproximation(std::sqrt(-2.0 * std::log(p)));
  return RationalApproximation(std::sqrt(-2.0 * std::log(1.0 - p)));
}

double rtnorm(double mean, double sd, double* lo, double* hi) {
  if (std::isnan(mean) || std::isnan(sd) || (lo && std::isnan(*lo)) || (hi && std::isnan(*hi))) {
    return NAN;
  }
  double plo = 0.0, phi = 1.0;
  if (lo) plo = pnorm((*lo - mean) / sd);
  if (hi) phi = pnorm((*hi - mean) / sd);
  // An undefined probability (for example sd = 0 with a bound at the mean)
  // leaves nothing to draw from.
  if (std::isnan(plo) || std::isnan(phi)) return NAN;

  // Equal probabilities: the admissible range lies where pnorm is flat (far
  // in a tail, or a single point). Drawing would only yield the wrong tail or
  // an infinite value, so answer with the bound nearer the mean.
  if (plo == phi) {
    if (lo && hi) return std::fabs(*lo - mean) <= std::fabs(*hi - mean) ? *lo : *hi;
    return lo ? *lo : *hi;
  }

  // NormalCDFInverse is only finite strictly inside (0, 1): redraw u until
  // the probability lands there (u = 0 without a lower bound, or rounding
  // onto 1 in the upper tail).
  double q;
  do {
    q = plo + urand() * (phi - plo);
  } while (!(q > 0.0 && q < 1.0));
  double x = mean + sd * NormalCDFInverse(q);

  // The approximation is only accurate to 4.5e-4, so a draw near a bound may
  // fall just outside it: keep it inside.
  if (lo && hi) {
    double a = *lo, b = *hi;
    if (a > b) std::swap(a, b);  // reversed bounds still span one interval
    if (x < a) x = a;
    if (x > b) x = b;
  } else if (lo) {
    if (x < *lo) x = *lo;
  } else if (hi) {
    if (x > *hi) x = *hi;
  }
  return x;
}

double invnormdist(double mean, double sd) {
  double u1 = urand();
  double u2 = urand();
  while (u1 == 0.0) u1 = urand();  // log(0) would give an infinite deviate
  return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

void samplerKernel(int n, double* means, double* out, double* sds) {
  for (int i = 0; i < n; ++i) out[i] = invnormdist(means[i], sds[i]);
}

double boxcox_transform(double lambda1, double lambda2, double x, bool* err) {
  double y = x + lambda2;
  if (lambda1 == 1.0) return y;
  if (y <= 0.0) {
    if (err) *err = true;
    y = DBL_MIN;
  }
  if (lambda1 != 0.0) return (std::pow(y, lambda1) - 1.0) / lambda1;
  return std::log(y);
}

double boxcox_retransform(double lambda1, double lambda2, double z, bool* err) {
  if (lambda1 == 1.0) return z - lambda2;
  if (lambda1 == 0.0) return std::exp(z) - lambda2;
  double b = lambda1 * z + 1.0;
  double e = 1.0 / lambda1;
  // A negative base has a real power only for an integer exponent; a zero
  // base none for a negative exponent.
  bool integerExponent = std::floor(e) == e;
  if ((b < 0.0 && !integerExponent) || (b == 0.0 && e < 0.0)) {
    if (err) *err = true;
    return 0.0;
  }
  return std::pow(b, e) - lambda2;
}

double** AllocMatrix(int n) {
  if (n < 1) return nullptr;
  double** m = new double*[n];
  for (int i = 0; i < n; ++i) m[i] = new double[n]();
  return m;
}

void DeleteMatrix(double** m, int n) {
  if (!m) return;
  for (int i = 0; i < n; ++i) delete[] m[i];
  delete[] m;
}
