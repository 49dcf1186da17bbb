// The shipped model types stepped from the host, as a simulation steps them:
// one call of the virtual solve1Step per row, each running the plug-in's own
// integrator, compared with closed forms and with an independent solver.
#include "SedimentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/kOSInitialValues.h"
#include "support/StdoutCapture.h"

namespace {

// The integrator controls the absolute error of every state in each step;
// over a day of steps the global error stays within a small multiple (up to
// 9 times in these cases, for amounts around 100).
const double kAccuracy = 1e-9;
const double kGlobalTolerance = 25 * kAccuracy;
const double kMinStep = 1.0 / 1440;

}  // namespace

// Without diffusion the water column is closed: the parent decays at kwpm and
// the metabolite forms from it and mineralises at kwmc, as in closed form.
TEST_F(SedimentModelTest, WithoutDiffusionTheWaterColumnFollowsFirstOrderKinetics) {
  const double kwpm = 0.12, kwmc = 0.05, Pw0 = 100.0;
  for (const std::string& type : kSedimentTypes) {
    SCOPED_TRACE(type);
    ModelPtr model = make(type, {kwpm, 0.08, 0.015, 0.01, kwmc, 0.03, 120.0, 0.6, 2.3, 0.0, 0.0,
                                 0.55, 6.0, 2.5});
    model->setModelId("column");
    kOSInitialValues initial;
    initial.setValueForVariable(Pw0, "Pw", "column");
    model->setStateVariable("Mw", 7.0);  // the initial values restart it at 0
    for (int hour = 1; hour <= 24; ++hour) {
      const double t0 = (hour - 1) / 24.0, t = hour / 24.0;
      ASSERT_TRUE(model->solve1Step(t0, t, hour == 1 ? &initial : nullptr, kMinStep, kAccuracy));
      const double Pw = Pw0 * std::exp(-kwpm * t);
      const double Mw = Pw0 * kwpm / (kwmc - kwpm) * (std::exp(-kwpm * t) - std::exp(-kwmc * t));
      EXPECT_NEAR(value(*model, "Pw"), Pw, kGlobalTolerance) << "t = " << t;
      EXPECT_NEAR(value(*model, "Mw"), Mw, kGlobalTolerance) << "t = " << t;
      EXPECT_NEAR(value(*model, "CO2"), Pw0 - Pw - Mw, kGlobalTolerance) << "t = " << t;
      EXPECT_EQ(value(*model, "Ps"), 0.0);
      EXPECT_EQ(value(*model, "Ps0"), 0.0);
      EXPECT_EQ(value(*model, "NER"), 0.0);
    }
  }
}

TEST_F(SedimentModelTest, OneDayAgreesWithAnIndependentSolver) {
  const auto cases = sedimentCases("integ");  // from sediment_fate.py (SciPy Radau)
  ASSERT_EQ(cases.size(), 5u);
  for (const SedimentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.times.empty());
    ModelPtr model = make(c);
    double t0 = 0.0;
    for (size_t k = 0; k < c.times.size(); ++k) {
      const double t1 = c.times[k];
      ASSERT_TRUE(model->solve1Step(t0, t1, nullptr, kMinStep, kAccuracy)) << "t = " << t1;
      double total = 0.0;
      for (int i = 0; i < model->numStateVariables(); ++i) {
        EXPECT_NEAR(model->stateVariableValue(i), c.trajectory[k][i], kGlobalTolerance)
            << model->stateVariableName(i) << " at t = " << t1;
        if (i < 6) total += model->stateVariableValue(i);  // Pw, Mw, Ps, Ms, CO2, NER
      }
      EXPECT_NEAR(total, c.states[0], kGlobalTolerance) << "t = " << t1;
      t0 = t1;
    }
  }
}

TEST_F(SedimentModelTest, FailingParameterCheckFailsTheStepAndChangesNothing) {
  for (const std::string& type : kSedimentTypes) {
    SCOPED_TRACE(type);
    ModelPtr model = make(type, {0.12, 0.08, 0.015, 0.01, 0.05, 0.03, 120.0, 0.6, 2.3, 0.45, 0.3,
                                 1.0 /* theta */, 6.0, 2.5});
    model->setModelId("m");
    model->setStateVariable("Pw", 5.0);
    kOSInitialValues initial;
    initial.setValueForVariable(100.0, "Pw", "m");
    EXPECT_FALSE(model->solve1Step(0.0, 1.0, &initial, kMinStep, kAccuracy));
    EXPECT_EQ(value(*model, "Pw"), 5.0);
  }
}

// The self-test runs in the host's build and watches the plug-in's d()
// calls. A configured model passes silently; an unconfigured one (every
// parameter 0) gets NaN derivatives, reported in the order of the states.
TEST_F(SedimentModelTest, SelfTestPassesAndReportsInvalidDerivativesInStateOrder) {
  for (const std::string& type : kSedimentTypes) {
    SCOPED_TRACE(type);
    ModelPtr configured = make(type, {0.12, 0.08, 0.015, 0.01, 0.05, 0.03, 120.0, 0.6, 2.3, 0.45,
                                      0.3, 0.55, 6.0, 2.5});
    StdoutCapture capture;
    EXPECT_TRUE(configured->verify());
    EXPECT_EQ(capture.release(), "");
    EXPECT_EQ(configured->valueForParam("theta"), 0.55);  // restored after the trials
  }

  ModelPtr blank = make("oecd_308_A");
  StdoutCapture capture;
  EXPECT_TRUE(blank->verify());
  const std::string invalid = "[Warning]: oecd_308_A produced invalid derivative or flux value";
  std::string expected;
  for (const char* state : {"Pw", "Mw", "Ps", "Ms", "Ps0", "Ms0"})
    expected += invalid + " (NaN) for " + state + ".\n";
  expected += "\tParameter values for this case:\n";
  for (const std::string& p : blank->parameters()) expected += "\t\t" + p + ":\t0.000000\n";
  for (const std::string& p : blank->parameters())
    expected += "[Warning]: Parameter " + p + " of <unnamed> is not initialized.\n";
  EXPECT_EQ(capture.release(), expected);
}
