#ifndef KOS_RANDOM_T_GENERATOR_H
#define KOS_RANDOM_T_GENERATOR_H

// Student t distribution with dof degrees of freedom (location 0, scale 1).
// Note the constructor takes the id first.

#include "numerics/kOSRandomGenerator.h"

class kOSRandomtGenerator : public kOSRandomGenerator {
public:
    // A dof <= 0 is refused; the object then holds NaN for dof and its
    // constant, so its draws and densities are NaN rather than made-up values.
    kOSRandomtGenerator(int id, int dof);

    double generate() override;
    // logConst - (dof + 1) / 2 * log(x^2 / dof + 1), for every x.
    double logLikeli(double x) override;
    // "dof" -> setDof (a missing or non-positive value is ignored).
    void initialize(std::map<std::string, double> values) override;

    virtual double dof() const;
    virtual void setDof(double value);  // accepts value > 0 only

protected:
    double dofValue;
    double logConst;  // log(Gamma((dof+1)/2) / (sqrt(dof pi) Gamma(dof/2)))
};

#endif
