#ifndef KOS_RANDOM_EXP_GENERATOR_H
#define KOS_RANDOM_EXP_GENERATOR_H

// Exponential distribution, given by its mean (the reciprocal of the rate).

#include "numerics/kOSRandomGenerator.h"

class kOSRandomExpGenerator : public kOSRandomGenerator {
public:
    kOSRandomExpGenerator(double mean, int id);

    // -log(1 - u) / rate.
    double generate() override;
    // log(rate) - rate * x for x > 0; -DBL_MAX for x <= 0; NaN for NaN.
    double logLikeli(double x) override;
    // "mean" -> setMean (a missing or non-positive mean is ignored).
    void initialize(std::map<std::string, double> values) override;

    virtual double mean() const;         // 1 / rate
    virtual void setMean(double value);  // accepts value > 0 only

protected:
    double rate;
};

#endif
