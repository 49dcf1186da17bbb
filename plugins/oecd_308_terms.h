// Parameters and shared terms of the water-sediment fate models oecd_308_A,
// oecd_308_B and oecd_308_C (parent compound and its metabolite in an OECD 308
// test system: a water column of depth Zwc over a sediment of depth Zs).
//
// The three model types differ only in how the sediment is layered and hence
// in the exchange fluxes between the water column and the top sediment layer;
// the sorption, the reactions and the mass balance of water column, CO2,
// non-extractable residue (NER) and sediment totals are the same. Every
// expression is evaluated left to right exactly as written below, so results
// do not depend on which type computes them.
#pragma once

#include "kernel/kOSModel.h"

// The state variables every type has, in their declaration order (each type
// declares its sediment layers after them).
struct oecd308States {
  double Pw, Mw;  // parent, metabolite in the water column
  double Ps, Ms;  // parent, metabolite in the whole sediment
  double CO2;     // metabolite mineralised in water and sediment
  double NER;     // non-extractable residue of both in the sediment
};

struct oecd308StateName {
  const char* name;
  double oecd308States::*member;
};

const oecd308StateName kOECD308StateNames[] = {
    {"Pw", &oecd308States::Pw}, {"Mw", &oecd308States::Mw},   {"Ps", &oecd308States::Ps},
    {"Ms", &oecd308States::Ms}, {"CO2", &oecd308States::CO2}, {"NER", &oecd308States::NER},
};

// The parameters, in the order their members lie in each model class (after
// the state variables). The order in which a model declares them by name is
// kOECD308ParameterNames.
struct oecd308Parameters {
  double kwpm;    // parent -> metabolite in water (first-order rate)
  double kspm;    // parent -> metabolite in sediment
  double kspn;    // parent -> non-extractable residue in sediment
  double ksmn;    // metabolite -> non-extractable residue in sediment
  double kwmc;    // metabolite -> CO2 in water
  double ksmc;    // metabolite -> CO2 in sediment
  double Koc;     // organic-carbon partition coefficient of the parent
  double focsed;  // organic carbon of the sediment, percent
  double D_p;     // diffusion coefficient of the parent
  double D_m;     // diffusion coefficient of the metabolite
  double theta;   // porosity of the sediment
  double Zwc;     // depth of the water column
  double Zs;      // depth of the sediment
  double dKoc;    // factor on the parent's sorption term for the metabolite
};

struct oecd308ParameterName {
  const char* name;
  double oecd308Parameters::*member;
};

// Declaration order of the parameters (also the order of a model's parameter
// table in its declarations; listings sort by name anyway).
const oecd308ParameterName kOECD308ParameterNames[] = {
    {"kwpm", &oecd308Parameters::kwpm},     {"kspm", &oecd308Parameters::kspm},
    {"kspn", &oecd308Parameters::kspn},     {"ksmn", &oecd308Parameters::ksmn},
    {"kwmc", &oecd308Parameters::kwmc},     {"ksmc", &oecd308Parameters::ksmc},
    {"Koc", &oecd308Parameters::Koc},       {"dKoc", &oecd308Parameters::dKoc},
    {"focsed", &oecd308Parameters::focsed}, {"D_p", &oecd308Parameters::D_p},
    {"D_m", &oecd308Parameters::D_m},       {"theta", &oecd308Parameters::theta},
    {"Zwc", &oecd308Parameters::Zwc},       {"Zs", &oecd308Parameters::Zs},
};

// The parameter check shared by the three types: depths, rates, Koc and
// organic carbon strictly positive, porosity strictly between 0 and 1. A NaN
// fails every test. Diffusion coefficients and dKoc may be anything.
inline bool oecd308ParametersValid(const oecd308Parameters& p) {
  return p.Zwc > 0 && p.Zs > 0 && p.kwpm > 0 && p.kspm > 0 && p.kspn > 0 && p.ksmn > 0 &&
         p.kwmc > 0 && p.ksmc > 0 && p.Koc > 0 && p.focsed > 0 && p.theta > 0 && p.theta < 1;
}

// Sorption, effective diffusion in the pore water, water concentrations and
// first-order reaction rates. Sediment reactions use the top layer only.
struct oecd308Terms {
  double Kd;    // sediment-water distribution coefficient of the parent
  double rhoB;  // bulk density of the sediment
  double a;     // sorbed-to-dissolved ratio of the parent in the sediment
  double Dp;    // parent's diffusion slowed by sorption
  double Dm;    // metabolite's diffusion slowed by sorption
  double cwp, cwm;                          // concentrations in the water column
  double Rwp, Rwm, Rspm, Rspn, Rsmc, Rsmn;  // reaction rates

  oecd308Terms(const oecd308Parameters& p, double Pw, double Mw, double Ps0, double Ms0) {
    Kd = p.Koc * p.focsed / 100;
    rhoB = (1 - p.theta) * 2.5;
    // Without pore space there is no sorption term (also for a NaN porosity).
    a = p.theta > 0 ? Kd * rhoB / p.theta : 0.0;
    Dp = p.D_p * (1 / (a + 1));
    Dm = p.D_m * (1 / (p.dKoc * a + 1));
    cwp = Pw / p.Zwc;
    cwm = Mw / p.Zwc;
    Rwp = p.kwpm * Pw;
    Rwm = p.kwmc * Mw;
    Rspm = p.kspm * Ps0;
    Rspn = p.kspn * Ps0;
    Rsmc = p.ksmc * Ms0;
    Rsmn = p.ksmn * Ms0;
  }
};

// Diffusive exchange between the water column and the top sediment layer.
struct oecd308Exchange {
  double inP, inM;    // water to sediment, parent and metabolite
  double outP, outM;  // sediment to water
};

// The derivatives every type shares. Ps0 and Ms0 are those of the top layer
// without transfers to deeper layers; Ps and Ms those of the sediment totals.
struct oecd308Balance {
  double Pw, Mw, Ps0, Ms0, CO2, NER, Ps, Ms;

  oecd308Balance(const oecd308Terms& r, const oecd308Exchange& j) {
    Pw = -r.Rwp - j.inP + j.outP;
    Mw = r.Rwp - r.Rwm - j.inM + j.outM;
    Ps0 = -r.Rspm - r.Rspn + j.inP - j.outP;
    Ms0 = r.Rspm - r.Rsmc - r.Rsmn + j.inM - j.outM;
    CO2 = r.Rwm + r.Rsmc;
    NER = r.Rspn + r.Rsmn;
    Ps = j.inP - j.outP - r.Rspn - r.Rspm;
    Ms = j.inM - j.outM + r.Rspm - r.Rsmc - r.Rsmn;
  }

  // Assigns the derivatives of the shared states; the layers are the type's.
  void assign(kOSModel& model, oecd308States& s) const {
    model.d(s.Pw) = Pw;
    model.d(s.Mw) = Mw;
    model.d(s.CO2) = CO2;
    model.d(s.NER) = NER;
    model.d(s.Ps) = Ps;
    model.d(s.Ms) = Ms;
  }
};
