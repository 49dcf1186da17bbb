/*
 * Uniform distribution that maps one uniform_random() deviate linearly onto [min, max), with a
 * constant log density inside that interval.
 */
#include "numerics/kOSRandomUniformGenerator.h"

#include <cfloat>
#include <cmath>

kOSRandomUniformGenerator::kOSRandomUniformGenerator(double min, double max, int id)
    : kOSRandomGenerator(id), minValue(0.0), maxValue(0.0)
{
    setMin(min);
    setMax(max);
}

double kOSRandomUniformGenerator::generate()
{
    const double u = uniform_random();
    // For example, min 2, max 5 and u 0.5 give 3.5; with min above max the draw lands in (max,
    // min].
    return minValue + u * (maxValue - minValue);
}

double kOSRandomUniformGenerator::logLikeli(double x)
{
    // This is never true when min >= max, so such bounds score every x as -DBL_MAX.
    if (minValue <= x && x < maxValue) {
        return -std::log(std::fabs(maxValue - minValue));
    }
    return -DBL_MAX;
}

void kOSRandomUniformGenerator::initialize(std::map<std::string, double> values)
{
    setMin(values["min"]);
    setMax(values["max"]);
}

double kOSRandomUniformGenerator::min() const { return minValue; }
void kOSRandomUniformGenerator::setMin(double value) { minValue = value; }
double kOSRandomUniformGenerator::max() const { return maxValue; }
void kOSRandomUniformGenerator::setMax(double value) { maxValue = value; }
