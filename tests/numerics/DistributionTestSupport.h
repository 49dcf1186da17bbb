// Helpers shared by the distribution tests: making a distribution by kind
// name, and the numbers of a sample (Kolmogorov-Smirnov distance, quantiles).
#ifndef LR_TEST_DISTRIBUTION_SUPPORT_H
#define LR_TEST_DISTRIBUTION_SUPPORT_H

#include "numerics/kOSRandomBetaGenerator.h"
#include "numerics/kOSRandomExpGenerator.h"
#include "numerics/kOSRandomGammaGenerator.h"
#include "numerics/kOSRandomLogNormalGenerator.h"
#include "numerics/kOSRandomNormalGenerator.h"
#include "numerics/kOSRandomSEPGenerator.h"
#include "numerics/kOSRandomUniformGenerator.h"
#include "numerics/kOSRandomtGenerator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The kinds by the names of the reference tables, with their first and second
// parameter as the constructors take them (the t's degrees of freedom as p1).
inline std::unique_ptr<kOSRandomGenerator> makeDistribution(const std::string& kind, double p1, double p2)
{
    if (kind == "normal") return std::make_unique<kOSRandomNormalGenerator>(p1, p2, 0);
    if (kind == "lognormal") return std::make_unique<kOSRandomLogNormalGenerator>(p1, p2, 0);
    if (kind == "uniform") return std::make_unique<kOSRandomUniformGenerator>(p1, p2, 0);
    if (kind == "exp") return std::make_unique<kOSRandomExpGenerator>(p1, 0);
    if (kind == "beta") return std::make_unique<kOSRandomBetaGenerator>(p1, p2, 0);
    if (kind == "gamma") return std::make_unique<kOSRandomGammaGenerator>(p1, p2, 0);
    if (kind == "sep") return std::make_unique<kOSRandomSEPGenerator>(p1, p2, 0);
    if (kind == "t") {
        // The constructor takes an integer; fractional degrees go through the setter.
        auto t = std::make_unique<kOSRandomtGenerator>(0, 1);
        t->setDof(p1);
        return t;
    }
    return nullptr;
}

inline std::vector<double> drawSample(kOSRandomGenerator& dist, unsigned int seed, int n)
{
    dist.reseed(seed);
    std::vector<double> draws(n);
    for (double& v : draws) {
        v = dist.generate();
    }
    return draws;
}

// Largest distance between the empirical and the given distribution function.
inline double ksDistance(std::vector<double> draws, const std::function<double(double)>& cdf)
{
    std::sort(draws.begin(), draws.end());
    const double n = static_cast<double>(draws.size());
    double d = 0.0;
    for (size_t i = 0; i < draws.size(); ++i) {
        const double f = cdf(draws[i]);
        d = std::max(d, std::max(f - i / n, (i + 1) / n - f));
    }
    return d;
}

// Kolmogorov-Smirnov critical distance at the 0.1 % level for n draws.
inline double ksCritical(size_t n) { return 1.949 / std::sqrt(static_cast<double>(n)); }

inline double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

#endif
