/*
 * Exponential draws by inverse transform and the matching log density, with the rate as the only
 * state; a refused constructor mean leaves rate 1 (mean 1).
 */
#include "numerics/kOSRandomExpGenerator.h"

#include <cfloat>
#include <cmath>

kOSRandomExpGenerator::kOSRandomExpGenerator(double mean, int id)
    : kOSRandomGenerator(id), rate(1.0)
{
    setMean(mean);
}

double kOSRandomExpGenerator::generate()
{
    const double u = uniform_random();
    // 1 - u lies in (0, 1], so the draw is finite and non-negative.
    return -std::log(1.0 - u) / rate;
}

double kOSRandomExpGenerator::logLikeli(double x)
{
    if (x <= 0.0) {
        return -DBL_MAX;
    }
    return std::log(rate) - rate * x;
}

void kOSRandomExpGenerator::initialize(std::map<std::string, double> values)
{
    setMean(values["mean"]);
}

double kOSRandomExpGenerator::mean() const { return 1.0 / rate; }

void kOSRandomExpGenerator::setMean(double value)
{
    if (value > 0.0) {
        rate = 1.0 / value;
    }
}
