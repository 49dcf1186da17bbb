#ifndef KOS_RANDOM_LOGNORMAL_GENERATOR_H
#define KOS_RANDOM_LOGNORMAL_GENERATOR_H

// Log-normal distribution given by its arithmetic mean m and standard
// deviation s. The normal part holds the log-space parameters
// sigma = sqrt(log((s/m)^2 + 1)) and mu = log(m) - sigma^2 / 2, and draws run
// through its pair state.
//
// The log density is the normal part's density of log(x) and carries no
// -log(x) term: it is a density in log space. Callers compare values of one
// distribution with it; use it knowingly when mixing with other densities.

#include "numerics/kOSRandomNormalGenerator.h"

class kOSRandomLogNormalGenerator : public kOSRandomNormalGenerator {
public:
    kOSRandomLogNormalGenerator(double mean, double stdev, int id);

    // exp of one draw of the normal part.
    double generate() override;
    // Normal part's log density of log(x) for x > 0; -DBL_MAX for x <= 0.
    double logLikeli(double x) override;
    // "mean" -> setMean, "stdev" -> setStdev (arithmetic values).
    void initialize(std::map<std::string, double> values) override;

    double mean() const override;   // arithmetic mean
    double stdev() const override;  // arithmetic standard deviation
    // Any value; each recomputes the log-space parameters from both. A mean of
    // 0 or below gives log-space parameters that are not numbers.
    void setMean(double value) override;
    void setStdev(double value) override;

    // Recomputes the normal part's parameters from arithMean and arithStdev.
    void setDistParams();

protected:
    double arithMean;
    double arithStdev;
};

#endif
