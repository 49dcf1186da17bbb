// oecd_308_A: parent compound and metabolite in a water column over one
// sediment layer of fixed depth Zs.
//
// State variables (amounts; the water concentration is the amount over Zwc):
//   Pw, Mw    parent and metabolite in the water column
//   Ps, Ms    parent and metabolite in the whole sediment
//   CO2       metabolite mineralised in water and sediment
//   NER       non-extractable residue of both in the sediment
//   Ps0, Ms0  parent and metabolite in the (single) sediment layer
// Ps0 and Ps (Ms0 and Ms) follow the same equation; both are kept so that the
// three sediment models offer the same outputs. Parameters: oecd_308_terms.h.
#pragma once

#include "../oecd_308_terms.h"

class oecd_308_A : public kOSModel {
public:
  oecd_308_A();
  void modelFunction(double t) override;
  bool verifyParameters() override;

private:
  // Member order is fixed: states in declaration order, then the parameters.
  oecd308States common;
  double Ps0, Ms0;
  oecd308Parameters par;
};
