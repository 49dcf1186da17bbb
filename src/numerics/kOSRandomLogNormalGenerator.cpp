/*
 * Log-normal built on the normal generator: the arithmetic mean and deviation are kept here and
 * converted into log-space parameters held by the base, and draws and densities go through the
 * base after exp or log.
 */
#include "numerics/kOSRandomLogNormalGenerator.h"

#include <cfloat>
#include <cmath>

kOSRandomLogNormalGenerator::kOSRandomLogNormalGenerator(double mean, double stdev, int id)
    : kOSRandomNormalGenerator(0.0, 1.0, id), arithMean(0.0), arithStdev(0.0)
{
    // Final only after both: setMean works with the standard deviation 0.
    setMean(mean);
    setStdev(stdev);
}

double kOSRandomLogNormalGenerator::generate()
{
    return std::exp(kOSRandomNormalGenerator::generate());
}

double kOSRandomLogNormalGenerator::logLikeli(double x)
{
    if (x <= 0.0) {
        return -DBL_MAX;
    }
    return kOSRandomNormalGenerator::logLikeli(std::log(x));
}

void kOSRandomLogNormalGenerator::initialize(std::map<std::string, double> values)
{
    setMean(values["mean"]);
    setStdev(values["stdev"]);
}

double kOSRandomLogNormalGenerator::mean() const { return arithMean; }
double kOSRandomLogNormalGenerator::stdev() const { return arithStdev; }

void kOSRandomLogNormalGenerator::setMean(double value)
{
    arithMean = value;
    setDistParams();
}

void kOSRandomLogNormalGenerator::setStdev(double value)
{
    arithStdev = value;
    setDistParams();
}

void kOSRandomLogNormalGenerator::setDistParams()
{
    const double ratio = arithStdev / arithMean;
    const double sigma = std::sqrt(std::log(ratio * ratio + 1.0));
    // Qualified calls reach the base setters, because unqualified ones would dispatch to this
    // class's overrides and recurse; e.g. m 1, s 1 gives sigma = sqrt(log 2) ≈ 0.833 and mu ≈
    // -0.347.
    kOSRandomNormalGenerator::setStdev(sigma);
    kOSRandomNormalGenerator::setMean(std::log(arithMean) - 0.5 * sigma * sigma);
}
