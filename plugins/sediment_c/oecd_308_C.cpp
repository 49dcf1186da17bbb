/*
 * Defines the kernel variables and parameters in the members' declaration order (common states,
 * the eight layer amounts, then the shared parameters) and computes their derivatives on each
 * call. The shared terms r and the water-to-top-layer exchange j go into oecd308Balance, whose
 * top-layer terms are then combined with the diffusive flows between neighbouring layers.
 */
#include "oecd_308_C.h"

namespace {
const int kLayers = 4;

// Diffusive transfer out of layer i into its neighbour j: the layer's
// concentration over the distance between the two layers' middles.
double transfer(double D, const double* amount, const double* depth, int i, int j) {
  // Example with D = 1, amount[i] = 3, depth[i] = 1, depth[j] = 2: the concentration is 3 / 1 = 3
  // over a distance of 1.5, so the result is 2.
  return D * (amount[i] / depth[i]) / ((depth[i] + depth[j]) / 2);
}
}  // namespace

oecd_308_C::oecd_308_C() : kOSModel("oecd_308_C") {
  for (const oecd308StateName& v : kOECD308StateNames)
    defineVariable(&(common.*v.member), v.name, false);
  defineVariable(&Ps0, "Ps0", false);
  defineVariable(&Ps1, "Ps1", false);
  defineVariable(&Ps2, "Ps2", false);
  defineVariable(&Ps3, "Ps3", false);
  defineVariable(&Ms0, "Ms0", false);
  defineVariable(&Ms1, "Ms1", false);
  defineVariable(&Ms2, "Ms2", false);
  defineVariable(&Ms3, "Ms3", false);
  for (const oecd308ParameterName& p : kOECD308ParameterNames)
    defineParam(&(par.*p.member), p.name);
}

void oecd_308_C::modelFunction(double) {
  const oecd308Terms r(par, common.Pw, common.Mw, Ps0, Ms0);
  // Each layer is twice as deep as the one above, and together they add up to Zs; for Zs = 0.15
  // the depths are 0.01, 0.02, 0.04 and 0.08.
  const double h[kLayers] = {par.Zs * (1.0 / 15), par.Zs * (2.0 / 15), par.Zs * (4.0 / 15),
                             par.Zs * (8.0 / 15)};
  const double P[kLayers] = {Ps0, Ps1, Ps2, Ps3};
  const double M[kLayers] = {Ms0, Ms1, Ms2, Ms3};

  // Exchange with the water column across half the top layer.
  oecd308Exchange j;
  j.inP = par.D_p * r.cwp / (h[0] / 2);
  j.inM = par.D_m * r.cwm / (h[0] / 2);
  // Outflow uses the top layer's concentration, its amount over its depth, as transfer does.
  j.outP = r.Dp * (P[0] / h[0]) / (h[0] / 2);
  j.outM = r.Dm * (M[0] / h[0]) / (h[0] / 2);
  const oecd308Balance b(r, j);

  // Each pair shares one distance, so the net flow D (c_i - c_j) / distance is zero when
  // neighbouring concentrations match, whatever the depths.
  const double F01p = transfer(r.Dp, P, h, 0, 1), F10p = transfer(r.Dp, P, h, 1, 0);
  const double F12p = transfer(r.Dp, P, h, 1, 2), F21p = transfer(r.Dp, P, h, 2, 1);
  const double F23p = transfer(r.Dp, P, h, 2, 3), F32p = transfer(r.Dp, P, h, 3, 2);
  const double F01m = transfer(r.Dm, M, h, 0, 1), F10m = transfer(r.Dm, M, h, 1, 0);
  const double F12m = transfer(r.Dm, M, h, 1, 2), F21m = transfer(r.Dm, M, h, 2, 1);
  const double F23m = transfer(r.Dm, M, h, 2, 3), F32m = transfer(r.Dm, M, h, 3, 2);

  b.assign(*this, common);
  // Each F is added to one layer and taken from the other, so flows between layers leave the sum
  // over the four layers unchanged.
  d(Ps0) = b.Ps0 - F01p + F10p;
  d(Ms0) = b.Ms0 - F01m + F10m;
  d(Ps1) = F01p - F10p - F12p + F21p;
  d(Ms1) = F01m - F10m - F12m + F21m;
  d(Ps2) = F12p - F21p - F23p + F32p;
  d(Ms2) = F12m - F21m - F23m + F32m;
  // The bottom layer has no layer below it and exchanges only with layer 2.
  d(Ps3) = F23p - F32p;
  d(Ms3) = F23m - F32m;
}

bool oecd_308_C::verifyParameters() { return oecd308ParametersValid(par); }
