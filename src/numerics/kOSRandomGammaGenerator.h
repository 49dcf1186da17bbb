#ifndef KOS_RANDOM_GAMMA_GENERATOR_H
#define KOS_RANDOM_GAMMA_GENERATOR_H

// Gamma distribution with shape k and scale theta (mean k * theta).

#include "numerics/kOSRandomGenerator.h"

class kOSRandomGammaGenerator : public kOSRandomGenerator {
public:
    // A refused (non-positive) k or theta leaves NaN in its place, so the
    // object's draws and densities are NaN rather than made-up values.
    kOSRandomGammaGenerator(double k, double theta, int id);

    double generate() override;
    // (k-1) log x - x / theta + logGammaPart for x > 0, else -DBL_MAX (also
    // for NaN).
    double logLikeli(double x) override;
    // "k" -> setK, "theta" -> setTheta (missing or non-positive ignored).
    void initialize(std::map<std::string, double> values) override;

    virtual double k() const;
    virtual void setK(double value);      // accepts value > 0 only
    virtual double theta() const;
    virtual void setTheta(double value);  // accepts value > 0 only

    // logGammaPart = -log Gamma(k) - k log(theta).
    void updateLogGammaPart();

protected:
    double kValue;
    double thetaValue;
    double logGammaPart;
};

#endif
