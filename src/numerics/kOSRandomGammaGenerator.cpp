/*
 * Gamma draws via rk_gamma and a log density with a cached constant; all three members start as
 * NaN, and each accepted setter recomputes the constant from both current parameters.
 */
#include "numerics/kOSRandomGammaGenerator.h"

#include "numerics/randomkit.h"
#include "numerics/specialfunctions.h"

#include <cfloat>
#include <cmath>
#include <limits>

kOSRandomGammaGenerator::kOSRandomGammaGenerator(double k, double theta, int id)
    : kOSRandomGenerator(id),
      kValue(std::numeric_limits<double>::quiet_NaN()),
      thetaValue(std::numeric_limits<double>::quiet_NaN()),
      logGammaPart(std::numeric_limits<double>::quiet_NaN())
{
    // After setK alone theta is still NaN, so the constant becomes a number only once setTheta
    // accepts a value; a refused parameter keeps it NaN.
    setK(k);
    setTheta(theta);
}

double kOSRandomGammaGenerator::generate()
{
    return rk_gamma(&seed, kValue, thetaValue);
}

double kOSRandomGammaGenerator::logLikeli(double x)
{
    if (x > 0.0) {
        return (kValue - 1.0) * std::log(x) - x / thetaValue + logGammaPart;
    }
    return -DBL_MAX;
}

void kOSRandomGammaGenerator::initialize(std::map<std::string, double> values)
{
    setK(values["k"]);
    setTheta(values["theta"]);
}

double kOSRandomGammaGenerator::k() const { return kValue; }

void kOSRandomGammaGenerator::setK(double value)
{
    if (value > 0.0) {
        kValue = value;
        updateLogGammaPart();
    }
}

double kOSRandomGammaGenerator::theta() const { return thetaValue; }

void kOSRandomGammaGenerator::setTheta(double value)
{
    if (value > 0.0) {
        thetaValue = value;
        updateLogGammaPart();
    }
}

void kOSRandomGammaGenerator::updateLogGammaPart()
{
    // E.g. k 2, theta 3: -log 1 - 2 log 3 ≈ -2.197.
    logGammaPart = -loggamma(kValue) - kValue * std::log(thetaValue);
}
