/*
 * Beta draws come from rk_beta with the object's seed, and log densities from a cached normalizing
 * constant; the constructor and initialize both route the shapes through the setters, and each
 * setter refreshes that constant, so logLikeli only adds the two log terms.
 */
#include "numerics/kOSRandomBetaGenerator.h"

#include "numerics/randomkit.h"
#include "numerics/specialfunctions.h"

#include <cfloat>
#include <cmath>

kOSRandomBetaGenerator::kOSRandomBetaGenerator(double alpha, double beta, int id)
    : kOSRandomGenerator(id), alphaValue(1.0), betaValue(1.0), logGammaPart(0.0)
{
    // Until setBeta runs, the constant is computed with beta still 1, so it is final only after
    // both calls; e.g. alpha 2, beta 3 gives log(24 / (1 * 2)) = log 12.
    setAlpha(alpha);
    setBeta(beta);
}

double kOSRandomBetaGenerator::generate()
{
    return rk_beta(&seed, alphaValue, betaValue);
}

double kOSRandomBetaGenerator::logLikeli(double x)
{
    if (0.0 < x && x < 1.0) {
        return logGammaPart + (alphaValue - 1.0) * std::log(x)
            + (betaValue - 1.0) * std::log(1.0 - x);
    }
    return -DBL_MAX;
}

void kOSRandomBetaGenerator::initialize(std::map<std::string, double> values)
{
    setAlpha(values["alpha"]);
    setBeta(values["beta"]);
}

double kOSRandomBetaGenerator::alpha() const { return alphaValue; }

void kOSRandomBetaGenerator::setAlpha(double value)
{
    alphaValue = value;
    updateLogGammaPart();
}

double kOSRandomBetaGenerator::beta() const { return betaValue; }

void kOSRandomBetaGenerator::setBeta(double value)
{
    betaValue = value;
    updateLogGammaPart();
}

void kOSRandomBetaGenerator::updateLogGammaPart()
{
    // Differences of log-gammas: the gamma functions themselves overflow for
    // shapes above 171.
    logGammaPart = loggamma(alphaValue + betaValue) - loggamma(alphaValue) - loggamma(betaValue);
}
