/*
 * Normal draws by Box-Muller with a cached pair, and a log density from constants that setStdev
 * precomputes; pairIndex counts the handed-out values, so every second generate call draws two
 * fresh uniforms.
 */
#include "numerics/kOSRandomNormalGenerator.h"

#include <cmath>

kOSRandomNormalGenerator::kOSRandomNormalGenerator(double mean, double stdev, int id)
    : kOSRandomGenerator(id),
      stdevValue(0.0),
      meanValue(0.0),
      z1(0.0),
      z2(0.0),
      pairIndex(2),
      logNormConst(0.0),
      invTwoVar(0.0)
{
    setMean(mean);
    setStdev(stdev);
    // Starting at 2 makes the first generate call draw a fresh pair.
    pairIndex = 2;
}

double kOSRandomNormalGenerator::generate()
{
    if (pairIndex >= 2) {
        // Box-Muller needs u1 > 0 for the logarithm; redraw both otherwise.
        double u1;
        double u2;
        do {
            u1 = uniform_random();
            u2 = uniform_random();
        } while (!(u1 > 0.0 && u1 < 1.0 && u2 > 0.0 && u2 < 1.0));
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double angle = 6.283185307179586 * u2;
        z1 = r * std::cos(angle);
        z2 = r * std::sin(angle);
        pairIndex = 0;
    }
    // From a fresh pair, 0 becomes 1 and z1 is returned; the next call gives z2 and leaves 2. E.g.
    // mean 5, stdev 2, z1 0.5 gives 6.
    ++pairIndex;
    return meanValue + stdevValue * (pairIndex == 1 ? z1 : z2);
}

double kOSRandomNormalGenerator::logLikeli(double x)
{
    const double d = x - meanValue;
    return logNormConst - d * d * invTwoVar;
}

void kOSRandomNormalGenerator::initialize(std::map<std::string, double> values)
{
    setMean(values["mean"]);
    setStdev(values["stdev"]);
}

double kOSRandomNormalGenerator::mean() const { return meanValue; }
double kOSRandomNormalGenerator::stdev() const { return stdevValue; }
void kOSRandomNormalGenerator::setMean(double value) { meanValue = value; }

void kOSRandomNormalGenerator::setStdev(double value)
{
    stdevValue = value;
    const double var = value * value;
    // E.g. stdev 1 gives logNormConst ≈ -0.919 and invTwoVar 0.5.
    logNormConst = -0.5 * std::log(6.283185307179586 * var);
    invTwoVar = 1.0 / (2.0 * var);
}
