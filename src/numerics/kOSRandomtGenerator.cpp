#include "numerics/kOSRandomtGenerator.h"

#include "numerics/randomkit.h"
#include "numerics/specialfunctions.h"

#include <cmath>
#include <limits>

kOSRandomtGenerator::kOSRandomtGenerator(int id, int dof)
    : kOSRandomGenerator(id),
      dofValue(std::numeric_limits<double>::quiet_NaN()),
      logConst(std::numeric_limits<double>::quiet_NaN())
{
    setDof(dof);
}

double kOSRandomtGenerator::generate()
{
    return rk_standard_t(&seed, dofValue);
}

double kOSRandomtGenerator::logLikeli(double x)
{
    // The kernel's power taken in log space: (x^2/dof + 1)^-(dof+1)/2 would
    // underflow to 0 (log -inf) far out in the tails, its log does not.
    return logConst - 0.5 * (dofValue + 1.0) * std::log(x * x / dofValue + 1.0);
}

void kOSRandomtGenerator::initialize(std::map<std::string, double> values)
{
    setDof(values["dof"]);
}

double kOSRandomtGenerator::dof() const { return dofValue; }

void kOSRandomtGenerator::setDof(double value)
{
    if (!(value > 0.0)) {
        return;
    }
    dofValue = value;
    // A difference of log-gammas: the ratio of gammas overflows for large dof.
    logConst = loggamma((value + 1.0) / 2.0) - loggamma(value / 2.0)
        - 0.5 * std::log(value * 3.141592653589793);
}
