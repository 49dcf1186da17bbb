#include "numerics/randomkit.h"

#include <cmath>
#include <cstdlib>
#include <limits>

double rk_double(unsigned int* state)
{
    return rand_r(state) / 2147483648.0;
}

double rk_gauss(unsigned int* state)
{
    double x1;
    double x2;
    double r2;
    do {
        x1 = 2.0 * rk_double(state) - 1.0;
        x2 = 2.0 * rk_double(state) - 1.0;
        r2 = x1 * x1 + x2 * x2;
    } while (r2 >= 1.0 || r2 == 0.0);
    return x2 * std::sqrt(-2.0 * std::log(r2) / r2);
}

double rk_standard_exponential(unsigned int* state)
{
    return -std::log(1.0 - rk_double(state));
}

double rk_standard_gamma(unsigned int* state, double shape)
{
    // No gamma law without a positive shape (the skew exponential power draw
    // asks for one with its kurtosis at or below -1): the exponential
    // rejection below would spin on a negative shape, for good once x^(1/shape)
    // overflows.
    if (!(shape > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (shape == 1.0) {
        return rk_standard_exponential(state);
    }
    if (shape < 1.0) {
        // Small shapes: rejection from the exponential (Ahrens and Dieter).
        for (;;) {
            const double u = rk_double(state);
            const double v = rk_standard_exponential(state);
            if (u <= 1.0 - shape) {
                const double x = std::pow(u, 1.0 / shape);
                if (x <= v) {
                    return x;
                }
            } else {
                const double y = -std::log((1.0 - u) / shape);
                const double x = std::pow(1.0 - shape + shape * y, 1.0 / shape);
                if (x <= v + y) {
                    return x;
                }
            }
        }
    }
    if (shape > 1.0) {
        // Marsaglia and Tsang's squeeze on a transformed normal.
        const double b = shape - 0.3333333333333333;
        const double c = 1.0 / std::sqrt(9.0 * b);
        for (;;) {
            double x;
            double v;
            do {
                x = rk_gauss(state);
                v = 1.0 + c * x;
            } while (v <= 0.0);
            v = v * v * v;
            const double u = rk_double(state);
            if (u < 1.0 - 0.0331 * (x * x) * (x * x)) {
                return b * v;
            }
            if (std::log(u) < 0.5 * x * x + b * (1.0 - v + std::log(v))) {
                return b * v;
            }
        }
    }
    return std::numeric_limits<double>::quiet_NaN();  // not reached
}

double rk_gamma(unsigned int* state, double shape, double scale)
{
    return scale * rk_standard_gamma(state, shape);
}

double rk_beta(unsigned int* state, double a, double b)
{
    // Not a distribution; Johnk's loop would never end for a negative shape.
    if (!(a > 0.0) || !(b > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (a <= 1.0 && b <= 1.0) {
        // Johnk's method.
        for (;;) {
            const double u = rk_double(state);
            const double v = rk_double(state);
            const double x = std::pow(u, 1.0 / a);
            const double y = std::pow(v, 1.0 / b);
            if (x + y <= 1.0) {
                if (x + y > 0.0) {
                    return x / (x + y);
                }
                // Both powers underflowed (very small shapes): the same ratio
                // in log space, where it does not become 0/0.
                double logX = std::log(u) / a;
                double logY = std::log(v) / b;
                const double logM = logX > logY ? logX : logY;
                logX -= logM;
                logY -= logM;
                return std::exp(logX - std::log(std::exp(logX) + std::exp(logY)));
            }
        }
    }
    const double ga = rk_standard_gamma(state, a);
    const double gb = rk_standard_gamma(state, b);
    return ga / (ga + gb);
}

double rk_standard_t(unsigned int* state, double df)
{
    const double n = rk_gauss(state);
    const double g = rk_standard_gamma(state, df / 2.0);
    return std::sqrt(df / 2.0) * n / std::sqrt(g);
}
