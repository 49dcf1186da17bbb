/*
 * Standardised skew exponential power distribution. updateSkewPart derives the shape constants
 * from beta and xi whenever either changes, while mu and sigma only shift and scale. generate
 * builds a skewed draw from a gamma deviate, and logLikeli inverts that same chain.
 */
#include "numerics/kOSRandomSEPGenerator.h"

#include "numerics/normal.h"
#include "numerics/randomkit.h"
#include "numerics/specialfunctions.h"

#include <cmath>
#include <limits>

kOSRandomSEPGenerator::kOSRandomSEPGenerator(double beta, double xi, int id)
    : kOSRandomGenerator(id),
      betaValue(0.0),
      xiValue(std::numeric_limits<double>::quiet_NaN()),
      muValue(0.0),
      sigmaValue(1.0),
      M1(0.0),
      M2(1.0),
      muXi(0.0),
      sigmaXi(0.0),
      cBeta(0.0),
      omegaBeta(0.0)
{
    // setBeta runs updateSkewPart while xi is still NaN, so the constants become finite only once
    // setXi accepts a value.
    setBeta(beta);
    setXi(xi);
    setMu(0.0);
    setSigma(1.0);
}

double kOSRandomSEPGenerator::generate()
{
    const double half = (betaValue + 1.0) / 2.0;
    const double g = rk_gamma(&seed, half, 1.0);
    // This draw picks a sign that the absolute value below removes again; it
    // is still taken, so the process-wide sequence advances by two per draw.
    (void)urand();
    const double e = std::pow(std::fabs(g), half);
    double a = e * std::sqrt(gammax(half)) / std::sqrt(gammax(3.0 * half));
    a = std::fabs(a);
    const double u = urand();
    // Side +1 comes with probability xi^2 / (xi^2 + 1): xi = 2 gives 0.8 and xi = 1 gives one
    // half.
    const double w = u < xiValue / (xiValue + 1.0 / xiValue) ? 1.0 : -1.0;
    // The positive side is stretched by xi and the negative side shrunk by 1/xi; subtracting muXi
    // and dividing by sigmaXi then gives mean 0 and standard deviation 1.
    return ((w * a * std::pow(xiValue, w) - muXi) / sigmaXi) * sigmaValue + muValue;
}

double kOSRandomSEPGenerator::logLikeli(double x)
{
    const double z = (x - muValue) / sigmaValue;
    const double s = muXi + sigmaXi * z;
    // The density's factors as a sum of logs: the product form underflows to
    // 0 (log -inf) where the exponent passes about -745.
    const double scaled = std::fabs(std::pow(xiValue, -sgn(s)) * s);
    return std::log(2.0 / sigmaValue) + std::log(sigmaXi) - std::log(xiValue + 1.0 / xiValue)
        + std::log(omegaBeta) - cBeta * std::pow(scaled, 2.0 / (betaValue + 1.0));
}

void kOSRandomSEPGenerator::initialize(std::map<std::string, double> values)
{
    setBeta(values["beta"]);
    setXi(values["xi"]);
    setMu(values["mean"]);
    setSigma(values["stdev"]);
}

double kOSRandomSEPGenerator::beta() const { return betaValue; }

void kOSRandomSEPGenerator::setBeta(double value)
{
    betaValue = value;
    updateSkewPart();
}

double kOSRandomSEPGenerator::xi() const { return xiValue; }

void kOSRandomSEPGenerator::setXi(double value)
{
    if (value > 0.0) {
        xiValue = value;
        updateSkewPart();
    }
}

void kOSRandomSEPGenerator::setMu(double value) { muValue = value; }
double kOSRandomSEPGenerator::mu() const { return muValue; }

void kOSRandomSEPGenerator::setSigma(double value)
{
    if (value > 0.0) {
        sigmaValue = value;
    }
}

double kOSRandomSEPGenerator::sigma() const { return sigmaValue; }

void kOSRandomSEPGenerator::updateSkewPart()
{
    const double b1 = 1.0 + betaValue;
    const double g3 = gammax(3.0 * b1 / 2.0);  // Gamma(3(1+beta)/2)
    const double g1 = gammax(b1 / 2.0);        // Gamma((1+beta)/2)
    omegaBeta = std::sqrt(g3) / (b1 * std::pow(g1, 1.5));
    cBeta = std::pow(g3 / g1, 1.0 / b1);
    // M1 and M2 are the first two moments of the magnitude a built in generate, whose scaling
    // makes the second exactly 1.
    M1 = gammax(b1) / (std::sqrt(g3) * std::sqrt(g1));
    M2 = 1.0;
    muXi = M1 * (xiValue - 1.0 / xiValue);
    // Check with beta 0 and xi 1: omegaBeta = 1/sqrt(2 pi), cBeta = 0.5, M1 = sqrt(2/pi), muXi = 0
    // and sigmaXi = 1, so logLikeli becomes the normal log density.
    sigmaXi = std::sqrt((M2 - M1 * M1) * (xiValue * xiValue + 1.0 / (xiValue * xiValue))
                        + 2.0 * M1 * M1 - M2);
}
