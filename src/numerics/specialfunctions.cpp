#include "numerics/specialfunctions.h"

#include <cmath>
#include <limits>

namespace {

const double kPi = 3.141592653589793;

// sin(pi * x) with the argument reduced exactly first. Multiplying a large x by
// pi loses the absolute accuracy that a value near a pole of Gamma needs; fmod
// and 1 - r are exact in floating point, so the error left is relative.
double sinpi(double x)
{
    double r = std::fmod(x, 2.0);  // exact, in (-2, 2)
    if (r > 1.0) {
        r -= 2.0;
    } else if (r < -1.0) {
        r += 2.0;
    }
    // Now r in [-1, 1]; fold to [-0.5, 0.5] with sin(pi r) = sin(pi (1 - r)).
    if (r > 0.5) {
        r = 1.0 - r;
    } else if (r < -0.5) {
        r = -1.0 - r;
    }
    return std::sin(kPi * r);
}

// Coefficients of the power series of 1/Gamma(z) = z * sum g[j] z^j
// (Abramowitz and Stegun 6.1.34).
const double kInvGammaSeries[25] = {
    1.0,
    0.5772156649015329,
    -0.6558780715202538,
    -0.0420026350340952,
    0.1665386113822915,
    -0.0421977345555443,
    -0.009621971527877,
    0.007218943246663,
    -0.0011651675918591,
    -0.0002152416741149,
    0.0001280502823882,
    -2.01348547807e-05,
    -1.2504934821e-06,
    1.133027232e-06,
    -2.056338417e-07,
    6.116095e-09,
    5.0020075e-09,
    -1.1812746e-09,
    1.043427e-10,
    7.7823e-12,
    -3.6968e-12,
    5.1e-13,
    -2.06e-14,
    -5.4e-15,
    1.4e-15,
};

// Stirling series coefficients B(2k) / (2k (2k - 1)), k = 1..10.
const double kStirling[10] = {
    0.08333333333333333,
    -0.002777777777777778,
    0.0007936507936507937,
    -0.0005952380952380952,
    0.0008417508417508418,
    -0.001917526917526918,
    0.00641025641025641,
    -0.02955065359477124,
    0.1796443723688307,
    -1.3924322169059,
};

}  // namespace

double gammax(double x)
{
    if (std::isnan(x)) {
        return x;
    }
    if (x > 171.0) {
        return 1e308;
    }
    if (x == std::trunc(x)) {
        if (x <= 0.0) {
            return 1e308;  // a pole
        }
        double ga = 1.0;
        const int m = static_cast<int>(x);
        for (int k = 2; k < m; ++k) {
            ga *= k;
        }
        return ga;
    }

    const double ax = std::fabs(x);
    double z = x;
    double r = 1.0;
    if (ax > 1.0) {
        // Gamma(|x|) = Gamma(z) * prod (|x| - j), z the fractional part.
        const double m = std::trunc(ax);
        for (double j = 1.0; j <= m; j += 1.0) {
            r *= ax - j;
            if (std::isinf(r)) {
                break;  // every further factor is >= its fraction: stays inf
            }
        }
        z = ax - m;
    }
    double s = kInvGammaSeries[24];
    for (int k = 23; k >= 0; --k) {
        s = s * z + kInvGammaSeries[k];
    }
    double ga = 1.0 / (s * z);
    if (ax > 1.0) {
        ga *= r;
        // Reflection: the series gave Gamma(|x|); for x < -1 turn it into
        // Gamma(x). For -1 < x < 0 the series holds as it is.
        if (x < 0.0) {
            ga = -kPi / (x * ga * sinpi(x));
        }
    }
    return ga;
}

double loggamma(double x)
{
    if (x == 1.0 || x == 2.0) {
        return 0.0;
    }
    if (std::isnan(x) || x < 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x == 0.0 || std::isinf(x)) {
        return std::numeric_limits<double>::infinity();
    }
    // Small arguments: shift up by n to x0 >= 7, where the series converges
    // fast, and undo it with log Gamma(x) = log Gamma(x + n) - sum log(x + k).
    int n = 0;
    double x0 = x;
    if (x <= 7.0) {
        n = static_cast<int>(7.0 - x);
        x0 = x + n;
    }
    const double x2 = 1.0 / (x0 * x0);
    double s = kStirling[9];
    for (int k = 8; k >= 0; --k) {
        s = s * x2 + kStirling[k];
    }
    double gl = s / x0 + 0.5 * std::log(2.0 * kPi) + (x0 - 0.5) * std::log(x0) - x0;
    // The factors are formed from x itself rather than by counting down from
    // the rounded x0, so a tiny x keeps its relative accuracy.
    for (int k = n - 1; k >= 0; --k) {
        gl -= std::log(x + k);
    }
    return gl;
}

double sgn(double x)
{
    return x >= 0.0 ? 1.0 : -1.0;
}
