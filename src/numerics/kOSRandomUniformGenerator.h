#ifndef KOS_RANDOM_UNIFORM_GENERATOR_H
#define KOS_RANDOM_UNIFORM_GENERATOR_H

// Uniform distribution on the half-open interval [min, max).

#include "numerics/kOSRandomGenerator.h"

class kOSRandomUniformGenerator : public kOSRandomGenerator {
public:
    kOSRandomUniformGenerator(double min, double max, int id);

    // min + u * (max - min), u uniform on [0, 1).
    double generate() override;
    // -log|max - min| for min <= x < max, else -DBL_MAX (also for NaN).
    double logLikeli(double x) override;
    // "min" -> setMin, "max" -> setMax.
    void initialize(std::map<std::string, double> values) override;

    virtual double min() const;
    virtual void setMin(double value);  // any value
    virtual double max() const;
    virtual void setMax(double value);  // any value

protected:
    double minValue;
    double maxValue;
};

#endif
