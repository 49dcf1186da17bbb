#include "oecd_308_B.h"

#include <cmath>

namespace {
// The square root in single precision, widened back to double. The layer
// depth is defined with these roots, so results differ from a double-precision
// evaluation by a few parts in ten million.
double singlePrecisionRoot(double x) {
  return static_cast<double>(std::sqrt(static_cast<float>(x)));
}

// The depth reached by diffusion at time t: a front growing with the square
// root of time, slowed by sorption, kept between 1 % and 100 % of Zs. At
// t = 0 the layer starts at its smallest depth. A NaN (negative t) passes both
// bounds unchanged.
double penetrationDepth(const oecd308Parameters& p, const oecd308Terms& r, double t) {
  const double q = p.D_p / 0.05;
  const double s = singlePrecisionRoot(p.theta);
  // No guard on theta here: parameters that pass the check have theta > 0.
  const double x = 2 * q * s * t / (1 + r.Kd * r.rhoB / p.theta);
  double z = singlePrecisionRoot(x);
  if (z > p.Zs) z = p.Zs;
  if (t == 0 || 0.01 * p.Zs > z) z = 0.01 * p.Zs;
  return z;
}
}  // namespace

oecd_308_B::oecd_308_B() : kOSModel("oecd_308_B") {
  for (const oecd308StateName& v : kOECD308StateNames)
    defineVariable(&(common.*v.member), v.name, false);
  defineVariable(&Ps0, "Ps0", false);
  defineVariable(&Ms0, "Ms0", false);
  for (const oecd308ParameterName& p : kOECD308ParameterNames)
    defineParam(&(par.*p.member), p.name);
}

void oecd_308_B::modelFunction(double t) {
  const oecd308Terms r(par, common.Pw, common.Mw, Ps0, Ms0);
  const double z = penetrationDepth(par, r, t);
  // Both directions diffuse over the distance between the middles of the
  // water column and of the layer.
  const double g = (par.Zwc + z) / 2;
  oecd308Exchange j;
  j.inP = par.D_p * r.cwp / g;
  j.inM = par.D_m * r.cwm / g;
  j.outP = r.Dp * (Ps0 / z) / g;
  j.outM = r.Dm * (Ms0 / z) / g;
  const oecd308Balance b(r, j);
  b.assign(*this, common);
  d(Ps0) = b.Ps0;
  d(Ms0) = b.Ms0;
}

bool oecd_308_B::verifyParameters() { return oecd308ParametersValid(par); }
