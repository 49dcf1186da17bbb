#ifndef KOS_RANDOM_SEP_GENERATOR_H
#define KOS_RANDOM_SEP_GENERATOR_H

// Skew exponential power distribution with kurtosis parameter beta (0 normal,
// 1 double exponential, towards -1 uniform), skewness xi (1 symmetric),
// location mu and scale sigma. With mu 0 and sigma 1 it is standardised: mean
// 0 and standard deviation 1 for every beta and xi. Used as the innovation
// density of autoregressive error models.

#include "numerics/kOSRandomGenerator.h"

class kOSRandomSEPGenerator : public kOSRandomGenerator {
public:
    // setBeta(beta), setXi(xi), location 0, scale 1. A refused xi (<= 0)
    // leaves NaN in its place and in the constants that depend on it.
    kOSRandomSEPGenerator(double beta, double xi, int id);

    // One draw: a gamma deviate from the object's own state and two urand()
    // values from the process-wide generator (a sign that the absolute value
    // removes again, and the side of the skewed density). A beta below -1
    // describes no distribution: the draw is NaN (both urand() values are
    // still taken).
    double generate() override;
    // Log density, computed in log space so that it stays finite far out in
    // the tails; NaN for NaN.
    double logLikeli(double x) override;
    // "beta" -> setBeta, "xi" -> setXi, "mean" -> setMu (location),
    // "stdev" -> setSigma (scale). Missing keys count as 0, which setXi and
    // setSigma refuse.
    void initialize(std::map<std::string, double> values) override;

    virtual double beta() const;
    virtual void setBeta(double value);   // any value
    virtual double xi() const;
    virtual void setXi(double value);     // accepts value > 0 only
    virtual void setMu(double value);     // any value
    virtual double mu() const;
    virtual void setSigma(double value);  // accepts value > 0 only
    virtual double sigma() const;

    // Recomputes M1, M2, muXi, sigmaXi, cBeta and omegaBeta from beta and xi.
    void updateSkewPart();

protected:
    double betaValue;
    double xiValue;
    double muValue;
    double sigmaValue;
    double M1;
    double M2;
    double muXi;       // mean of the unstandardised skewed variable
    double sigmaXi;    // its standard deviation
    double cBeta;
    double omegaBeta;
};

#endif
