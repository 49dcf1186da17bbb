// oecd_308_C: parent compound and metabolite in a water column over a
// sediment of four layers with depths Zs/15, 2Zs/15, 4Zs/15 and 8Zs/15 (top
// to bottom). Both compounds diffuse between the water column and the top
// layer and between neighbouring layers; reactions happen in the top layer.
//
// State variables: Pw, Mw, Ps, Ms, CO2 and NER as in oecd_308_A, then the
// parent in layers 0 to 3 (Ps0 ... Ps3) and the metabolite (Ms0 ... Ms3); Ps
// and Ms are the sediment totals. Parameters: oecd_308_terms.h.
#pragma once

#include "../oecd_308_terms.h"

class oecd_308_C : public kOSModel {
public:
  oecd_308_C();
  void modelFunction(double t) override;
  bool verifyParameters() override;

private:
  // Member order is fixed: states in declaration order, then the parameters.
  oecd308States common;
  double Ps0, Ps1, Ps2, Ps3, Ms0, Ms1, Ms2, Ms3;
  oecd308Parameters par;
};
