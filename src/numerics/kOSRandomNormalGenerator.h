#ifndef KOS_RANDOM_NORMAL_GENERATOR_H
#define KOS_RANDOM_NORMAL_GENERATOR_H

// Normal distribution with its own Box-Muller pair state. Draws hand out the
// two values of each pair in turn (z1, z2, z1, z2, ...); a pending z2 survives
// changes of mean and standard deviation and is scaled with the new values.
// For a one-off standard normal without an object use rk_gauss (randomkit.h)
// or invnormdist (normal.h).

#include "numerics/kOSRandomGenerator.h"

class kOSRandomNormalGenerator : public kOSRandomGenerator {
public:
    kOSRandomNormalGenerator(double mean, double stdev, int id);

    double generate() override;
    // logNormConst - (x - mean)^2 * invTwoVar, for every x.
    double logLikeli(double x) override;
    // "mean" -> setMean, "stdev" -> setStdev (missing keys count as 0).
    void initialize(std::map<std::string, double> values) override;

    virtual double mean() const;
    virtual double stdev() const;
    virtual void setMean(double value);
    // Any value: 0 gives infinite constants, a negative value acts through
    // its square in the density.
    virtual void setStdev(double value);

protected:
    double stdevValue;
    double meanValue;
    double z1;           // the two values of the last Box-Muller pair
    double z2;
    int pairIndex;       // how many of z1, z2 were handed out (2: none left)
    double logNormConst; // -0.5 * log(2 pi stdev^2)
    double invTwoVar;    // 1 / (2 stdev^2)
};

#endif
