// The three water-sediment fate model types as shipped in their plug-ins:
// declarations, derivatives against exact reference values, the mass
// balance, type B's penetration depth and the parameter check.
#include "SedimentFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Every derivative is a short chain of roundings away from its exact value,
// and each identity below sums at most six such terms: a few ulps of the
// largest term bound the difference.
const double kUlps = 16 * DBL_EPSILON;

std::vector<std::string> statesOf(const std::string& type) {
  if (type == "oecd_308_C")
    return {"Pw",  "Mw",  "Ps",  "Ms",  "CO2", "NER", "Ps0",
            "Ps1", "Ps2", "Ps3", "Ms0", "Ms1", "Ms2", "Ms3"};
  return {"Pw", "Mw", "Ps", "Ms", "CO2", "NER", "Ps0", "Ms0"};
}

std::map<std::string, double> byName(const std::string& type, const std::vector<double>& values) {
  std::map<std::string, double> named;
  const auto names = statesOf(type);
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) named[names[i]] = values[i];
  return named;
}

// The typical parameter set of the reference script, kSedimentParameters order.
const std::vector<double> kTypical = {0.12, 0.08, 0.015, 0.01, 0.05, 0.03, 120.0,
                                      0.6,  2.3,  0.45,  0.3,  0.55, 6.0,  2.5};

}  // namespace

TEST_F(SedimentModelTest, DeclaresItsStatesAndParametersInTheFixedOrder) {
  for (const std::string& type : kSedimentTypes) {
    SCOPED_TRACE(type);
    ModelPtr model = make(type);
    EXPECT_EQ(model->modelType(), type);
    EXPECT_EQ(model->modelId(), "<unnamed>");
    EXPECT_EQ(model->outputDataHeaders(), statesOf(type));
    EXPECT_EQ(model->variableNames(), statesOf(type));
    EXPECT_EQ(model->numVariables(), static_cast<int>(statesOf(type).size()));
    EXPECT_TRUE(model->inputDataHeaders().empty());
    EXPECT_FALSE(model->isStatic());
    EXPECT_EQ(model->parameters(),
              (std::vector<std::string>{"D_m", "D_p", "Koc", "Zs", "Zwc", "dKoc", "focsed", "ksmc",
                                        "ksmn", "kspm", "kspn", "kwmc", "kwpm", "theta"}));

    // The members lie in one block: the states in declaration order, then
    // the parameters, dKoc last. The derivative cells are ordered by member
    // address, so this order is what the self-test reports in.
    std::vector<std::string> memberOrder = statesOf(type);
    for (const char* p : {"kwpm", "kspm", "kspn", "ksmn", "kwmc", "ksmc", "Koc", "focsed", "D_p",
                          "D_m", "theta", "Zwc", "Zs", "dKoc"})
      memberOrder.push_back(p);
    const double* first = model->routlet(memberOrder[0]);
    for (size_t i = 0; i < memberOrder.size(); ++i) {
      const double* cell = model->routlet(memberOrder[i]);
      ASSERT_NE(cell, nullptr) << memberOrder[i];
      EXPECT_EQ(cell - first, static_cast<std::ptrdiff_t>(i)) << memberOrder[i];
      EXPECT_EQ(*cell, 0.0) << memberOrder[i];
      EXPECT_EQ(model->rwoutlet(memberOrder[i]), nullptr) << memberOrder[i];
    }
  }
}

TEST_F(SedimentModelTest, DerivativesAgreeWithExactReferenceValues) {
  const auto cases = sedimentCases("deriv");  // from sediment_fate.py
  ASSERT_EQ(cases.size(), 14u);
  for (const SedimentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPtr model = make(c);
    const std::vector<double> d = derivatives(*model, c.t);
    ASSERT_EQ(d.size(), c.derivatives.size());
    for (size_t i = 0; i < d.size(); ++i)
      EXPECT_NEAR(d[i], c.derivatives[i], kUlps * c.scale) << statesOf(c.type)[i];
    // Evaluating reads the states and parameters only.
    for (size_t i = 0; i < c.states.size(); ++i)
      EXPECT_EQ(model->stateVariableValue(static_cast<int>(i)), c.states[i]);
  }
}

TEST_F(SedimentModelTest, TotalAmountIsConservedAndLayersAddUpToTheSediment) {
  for (const SedimentCase& c : sedimentCases("deriv")) {
    SCOPED_TRACE(c.name);
    ModelPtr model = make(c);
    auto d = byName(c.type, derivatives(*model, c.t));
    const double tolerance = kUlps * c.scale;
    EXPECT_NEAR(d["Pw"] + d["Mw"] + d["Ps"] + d["Ms"] + d["CO2"] + d["NER"], 0.0, tolerance);
    if (c.type == "oecd_308_C") {
      EXPECT_NEAR(d["Ps0"] + d["Ps1"] + d["Ps2"] + d["Ps3"], d["Ps"], tolerance);
      EXPECT_NEAR(d["Ms0"] + d["Ms1"] + d["Ms2"] + d["Ms3"], d["Ms"], tolerance);
    } else {
      // One layer: it is the whole sediment, by another order of evaluation.
      EXPECT_NEAR(d["Ps0"], d["Ps"], tolerance);
      EXPECT_NEAR(d["Ms0"], d["Ms"], tolerance);
    }
  }
}

// theta 0.5, Koc 10, focsed 2, dKoc 1 give Kd 0.2, bulk density 1.25 and a
// sorbed-to-dissolved ratio of 0.5, so diffusion out of the sediment runs at
// D / 1.5 for both compounds. Zs = 15 makes type C's layers 1, 2, 4 and 8 deep.
TEST_F(SedimentModelTest, SorptionAndLayerDepthsGiveTheHandComputedFluxes) {
  const std::vector<double> hand = {0.5, 0.25, 0.125, 0.0625, 0.75, 0.375, 10.0,
                                    1.0, 2.0,  0.3,   0.15,   0.5,  4.0,   15.0};
  const double Dp = 0.3 / 1.5, Dm = 0.15 / 1.5;
  struct Case {
    const char* type;
    std::map<std::string, double> states;
    std::map<std::string, double> expected;  // derivatives known by hand
  };
  const Case cases[] = {
      // A: out of a 15-deep layer over half its depth; reactions in the layer.
      {"oecd_308_A",
       {{"Ps0", 12.0}, {"Ms0", 3.0}},
       {{"Pw", Dp * (12.0 / 15) / 7.5}, {"Mw", Dm * (3.0 / 15) / 7.5},
        {"CO2", 0.375 * 3.0}, {"NER", 0.125 * 12.0 + 0.0625 * 3.0}}},
      // A: into the sediment over 0.05; water reactions only.
      {"oecd_308_A",
       {{"Pw", 8.0}, {"Mw", 2.0}},
       {{"Ps0", 0.3 * 2.0 / 0.05}, {"Ms", 0.15 * 0.5 / 0.05}, {"CO2", 0.75 * 2.0},
        {"Pw", -0.5 * 8.0 - 0.3 * 2.0 / 0.05}}},
      // C: top layer 1 deep, exchange with water over half of it and with
      // layer 1 between the layers' middles (1.5 apart).
      {"oecd_308_C",
       {{"Ps0", 3.0}},
       {{"Pw", Dp * 3.0 / 0.5}, {"Ps1", Dp * 3.0 / 1.5}, {"Ps2", 0.0}}},
      // C: layer 1 (2 deep) loses to both neighbours, 1.5 and 3 apart.
      {"oecd_308_C",
       {{"Ps1", 2.0}, {"Ms1", 4.0}},
       {{"Ps1", -Dp / 1.5 - Dp / 3.0}, {"Ps0", Dp / 1.5}, {"Ps2", Dp / 3.0},
        {"Ms1", -2 * Dm / 1.5 - 2 * Dm / 3.0}, {"Pw", 0.0}}},
      // C: the bottom layer (8 deep) exchanges with layer 2 only, 6 apart.
      {"oecd_308_C",
       {{"Ps3", 8.0}},
       {{"Ps3", -Dp / 6.0}, {"Ps2", Dp / 6.0}, {"Ps1", 0.0}, {"Ps", 0.0}}},
  };
  for (const Case& c : cases) {
    ModelPtr model = make(c.type, hand);
    for (const auto& s : c.states) model->setStateVariable(s.first, s.second);
    auto d = byName(c.type, derivatives(*model, 0.0));
    for (const auto& e : c.expected) {
      SCOPED_TRACE(std::string(c.type) + " d" + e.first);
      EXPECT_NEAR(d[e.first], e.second, 8 * DBL_EPSILON * std::fabs(e.second) + 1e-300);
    }
  }
}

// Type B's layer depth z is seen in the exchange with the water column: with
// parent only in the water, Ps0' = D_p (Pw / Zwc) / ((Zwc + z) / 2).
TEST_F(SedimentModelTest, PenetrationDepthGrowsWithSinglePrecisionRootsBetweenItsBounds) {
  ModelPtr model = make("oecd_308_B", kTypical);
  const double Dp = 0.45, Zwc = 6.0, Zs = 2.5, Pw = 60.0;
  model->setStateVariable("Pw", Pw);
  auto depthAt = [&](double t) {
    const double d = byName("oecd_308_B", derivatives(*model, t))["Ps0"];
    return 2 * (Dp * (Pw / Zwc) / d) - Zwc;
  };
  // The front as defined: x = 2 q sqrt(theta) t / (1 + a), q = D_p / 0.05.
  const double theta = 0.55, a = 120.0 * 2.3 / 100 * ((1 - theta) * 2.5) / theta;
  auto front = [&](double t, bool single) {
    const double s = single ? std::sqrt(static_cast<float>(theta)) : std::sqrt(theta);
    const double x = 2 * (Dp / 0.05) * s * t / (1 + a);
    return single ? static_cast<double>(std::sqrt(static_cast<float>(x))) : std::sqrt(x);
  };
  const double depthTolerance = 64 * DBL_EPSILON * (Zwc + Zs);

  EXPECT_NEAR(depthAt(0.0), 0.01 * Zs, depthTolerance);
  EXPECT_NEAR(depthAt(1e-6), 0.01 * Zs, depthTolerance);  // front still above 1 %
  EXPECT_NEAR(depthAt(1e3), Zs, depthTolerance);
  EXPECT_NEAR(depthAt(1e300), Zs, depthTolerance);

  for (double t : {0.013, 0.37, 1.9, 2.9}) {
    SCOPED_TRACE(t);
    const double single = front(t, true), exact = front(t, false);
    ASSERT_GT(single, 0.01 * Zs);
    ASSERT_LT(single, Zs);
    // The two evaluations differ measurably, and the model follows the
    // single-precision one.
    ASSERT_GT(std::fabs(single - exact), 1e-9 * exact);
    EXPECT_NEAR(depthAt(t), single, depthTolerance);
  }

  // A negative time has no real front: the NaN passes both bounds.
  const auto atNegative = byName("oecd_308_B", derivatives(*model, -1.0));
  EXPECT_TRUE(std::isnan(atNegative.at("Ps0")));
  EXPECT_TRUE(std::isnan(atNegative.at("Pw")));
  EXPECT_FALSE(std::isnan(atNegative.at("CO2")));
}

TEST_F(SedimentModelTest, ParameterCheckRequiresPositiveRatesDepthsAndPorosityBelowOne) {
  struct Case {
    const char* parameter;
    double value;
    bool valid;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Case> cases = {
      {"theta", 1.0, false},        {"theta", 0.0, false},       {"theta", 1.5, false},
      {"theta", nan, false},        {"theta", 0.999999, true},   {"theta", 1e-9, true},
      {"D_p", 0.0, true},           {"D_m", 0.0, true},          {"dKoc", 0.0, true},
      {"D_p", -1.0, true},          {"dKoc", nan, true},         {"Zwc", -2.0, false},
      {"focsed", nan, false},
  };
  for (const char* tested :
       {"Zwc", "Zs", "kwpm", "kspm", "kspn", "ksmn", "kwmc", "ksmc", "Koc", "focsed"})
    cases.push_back({tested, 0.0, false});

  for (const std::string& type : kSedimentTypes) {
    ModelPtr model = make(type, kTypical);
    EXPECT_TRUE(model->verifyParameters()) << type;
    for (const Case& c : cases) {
      SCOPED_TRACE(type + " " + c.parameter + " = " + std::to_string(c.value));
      const double saved = model->valueForParam(c.parameter);
      model->setValueForParam(c.value, c.parameter);
      EXPECT_EQ(model->verifyParameters(), c.valid);
      model->setValueForParam(saved, c.parameter);
    }
    // Diffusion and dKoc are free: all three zero together still pass.
    for (const char* free : {"D_p", "D_m", "dKoc"}) model->setValueForParam(0.0, free);
    EXPECT_TRUE(model->verifyParameters()) << type;
  }
  // A new model, all parameters 0, fails.
  for (const std::string& type : kSedimentTypes) EXPECT_FALSE(make(type)->verifyParameters());
}
