#ifndef KOS_RANDOM_BETA_GENERATOR_H
#define KOS_RANDOM_BETA_GENERATOR_H

// Beta distribution on (0, 1) with shapes alpha and beta. The setters take any
// value; a shape that is not positive has no distribution: its log density
// is then not a number and its draws are NaN.

#include "numerics/kOSRandomGenerator.h"

class kOSRandomBetaGenerator : public kOSRandomGenerator {
public:
    kOSRandomBetaGenerator(double alpha, double beta, int id);

    double generate() override;
    // logGammaPart + (alpha-1) log x + (beta-1) log(1-x) for 0 < x < 1,
    // else -DBL_MAX (also for NaN).
    double logLikeli(double x) override;
    // "alpha" -> setAlpha, "beta" -> setBeta (missing keys count as 0).
    void initialize(std::map<std::string, double> values) override;

    virtual double alpha() const;
    virtual void setAlpha(double value);  // any value
    virtual double beta() const;
    virtual void setBeta(double value);   // any value

    // logGammaPart = log(Gamma(alpha + beta) / (Gamma(alpha) Gamma(beta))).
    void updateLogGammaPart();

protected:
    double alphaValue;
    double betaValue;
    double logGammaPart;
};

#endif
