// oecd_308_B: parent compound and metabolite in a water column over one
// sediment layer whose depth grows with time: the depth that diffusion has
// penetrated by time t, at least 1 % and at most 100 % of Zs.
//
// State variables as in oecd_308_A (Pw, Mw, Ps, Ms, CO2, NER, Ps0, Ms0); the
// parameters in oecd_308_terms.h.
#pragma once

#include "../oecd_308_terms.h"

class oecd_308_B : public kOSModel {
public:
  oecd_308_B();
  void modelFunction(double t) override;
  bool verifyParameters() override;

private:
  // Member order is fixed: states in declaration order, then the parameters.
  oecd308States common;
  double Ps0, Ms0;
  oecd308Parameters par;
};
