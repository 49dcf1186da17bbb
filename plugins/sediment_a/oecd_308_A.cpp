#include "oecd_308_A.h"

oecd_308_A::oecd_308_A() : kOSModel("oecd_308_A") {
  for (const oecd308StateName& v : kOECD308StateNames)
    defineVariable(&(common.*v.member), v.name, false);
  defineVariable(&Ps0, "Ps0", false);
  defineVariable(&Ms0, "Ms0", false);
  for (const oecd308ParameterName& p : kOECD308ParameterNames)
    defineParam(&(par.*p.member), p.name);
}

void oecd_308_A::modelFunction(double) {
  const oecd308Terms r(par, common.Pw, common.Mw, Ps0, Ms0);
  const double z = par.Zs;
  oecd308Exchange j;
  // Into the sediment over a fixed boundary-layer distance of 0.05; out of it
  // from the layer's mean concentration over half its depth.
  j.inP = par.D_p * r.cwp / 0.05;
  j.inM = par.D_m * r.cwm / 0.05;
  j.outP = r.Dp * (Ps0 / z) / (z / 2);
  j.outM = r.Dm * (Ms0 / z) / (z / 2);
  const oecd308Balance b(r, j);
  b.assign(*this, common);
  d(Ps0) = b.Ps0;
  d(Ms0) = b.Ms0;
}

bool oecd_308_A::verifyParameters() { return oecd308ParametersValid(par); }
