// solve1Step: the integrator on a model's state variables, plain and
// step-averaged, with the write-back after success and after failure.
#include "kernel/kOSModel.h"
#include "numerics/kOSLSODAIntegrator.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Plain, step-averaged and plain again: the integration vector follows the
// declaration order.
class Mixed : public kOSModel {
public:
  Mixed() : kOSModel("mixed") {
    defineVariable(&a, "a", false);
    defineVariable(&rate, "rate", true);
    defineVariable(&b, "b", false);
  }
  void modelFunction(double) override {
    d(a) = -a;
    d(rate) = 3.5;
    d(b) = 1.0;
  }
  double a, rate, b;
};

// x'' = -x, with the step average of x.
class Oscillator : public kOSModel {
public:
  Oscillator() : kOSModel("oscillator") {
    defineVariable(&x, "x", false);
    defineVariable(&v, "v", false);
    defineVariable(&meanX, "mean_x", true);
  }
  void modelFunction(double) override {
    d(x) = v;
    d(v) = -x;
    d(meanX) = x;
  }
  double x, v, meanX;
};

class Stateless : public kOSModel {
public:
  Stateless() : kOSModel("stateless") { defineInput(&in, "in"); }
  void modelFunction(double) override {}
  double in;
};

struct Step {
  kOSLSODAIntegrator lsoda{};
  bool ok = false;
  std::string out;

  Step(kOSModel* model, double t0, double t1, double accuracy) {
    StdoutCapture capture;
    ok = lsoda.solve1Step(model, t0, t1, accuracy);
    out = capture.release();
  }
};

}  // namespace

TEST(LSODAModelStep, DecayAndItsStepAverage) {
  // Values and counts of R deSolve's lsoda (tests/reference/lsoda_deSolve.R,
  // problem "decay").
  DecayTestModel model;
  model.k = 1.0;
  model.c = 100.0;
  model.loss = 42.0;  // a step-averaged variable starts every step at 0
  Step step(&model, 0.0, 1.0, 1e-9);
  EXPECT_TRUE(step.ok);
  EXPECT_EQ(step.out, "");
  EXPECT_NEAR(model.c, 36.787944116716588, 1e-12);
  EXPECT_NEAR(model.loss, 63.212055883283398, 1e-12);
  EXPECT_EQ(step.lsoda.nst, 46);
  EXPECT_EQ(step.lsoda.nfe, 95);
}

TEST(LSODAModelStep, StepAveragedVariableIsTheMeanOfItsDerivative) {
  Mixed model;
  model.a = 1.0;
  model.rate = 99.0;
  model.b = 5.0;
  Step step(&model, 3.0, 5.0, 1e-9);
  EXPECT_TRUE(step.ok);
  EXPECT_NEAR(model.a, std::exp(-2.0), 1e-8);
  EXPECT_NEAR(model.rate, 3.5, 1e-12);
  EXPECT_NEAR(model.b, 7.0, 1e-12);

  // The average over a step of a different length is still the constant.
  Step again(&model, 5.0, 5.25, 1e-9);
  EXPECT_TRUE(again.ok);
  EXPECT_NEAR(model.rate, 3.5, 1e-12);
}

TEST(LSODAModelStep, FailureWritesBackTheLastTimeReached) {
  // More than 500 steps: false without a message; the plain states hold the
  // solution at the last time reached, the step average the integral up to
  // there divided by the whole step length.
  Oscillator model;
  model.x = 1.0;
  model.v = 0.0;
  Step step(&model, 0.0, 1000.0, 1e-10);
  EXPECT_FALSE(step.ok);
  EXPECT_EQ(step.out, "");
  const double tn = step.lsoda.tn;
  ASSERT_GT(tn, 0.0);
  ASSERT_LT(tn, 1000.0);
  EXPECT_NEAR(model.x, std::cos(tn), 1e-7);
  EXPECT_NEAR(model.v, -std::sin(tn), 1e-7);
  EXPECT_NEAR(model.meanX, std::sin(tn) / 1000.0, 1e-9);
}

TEST(LSODAModelStep, RefusedStepsKeepPlainStatesAndZeroAverages) {
  struct Case {
    const char* what;
    double t0, t1, accuracy;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"accuracy 0", 0.0, 1.0, 0.0, "lsoda -- ewt[1] = 0 <= 0.\n"},
      {"negative accuracy", 0.0, 1.0, -0.001, "lsoda -- atol = -0.001 is less than 0.\n"},
      {"tiny step at a large time", 1e12, 1e12 + 1e-4, 1e-6,
       "lsoda -- tout too close to t to start integration \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecayTestModel model;
    model.k = 1.0;
    model.c = 100.0;
    model.loss = 7.0;
    Step step(&model, c.t0, c.t1, c.accuracy);
    EXPECT_FALSE(step.ok);
    EXPECT_EQ(step.out, c.message);
    EXPECT_EQ(model.c, 100.0);
    EXPECT_EQ(model.loss, 0.0);
  }
}

TEST(LSODAModelStep, NonFiniteTimesOrAccuracyFailWithoutTouchingTheModel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double t0, t1, accuracy;
  };
  const std::vector<Case> cases = {
      {"NaN start", nan, 1.0, 1e-6},     {"NaN end", 0.0, nan, 1e-6},
      {"NaN accuracy", 0.0, 1.0, nan},   {"infinite end", 0.0, inf, 1e-6},
      {"infinite accuracy", 0.0, 1.0, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecayTestModel model;
    model.k = 1.0;
    model.c = 100.0;
    model.loss = 7.0;
    Step step(&model, c.t0, c.t1, c.accuracy);
    EXPECT_FALSE(step.ok);
    EXPECT_EQ(step.out, "");
    EXPECT_EQ(model.c, 100.0);
    EXPECT_EQ(model.loss, 7.0);
    EXPECT_EQ(step.lsoda.nfe, 0);
  }
}

TEST(LSODAModelStep, NaNDerivativeFails) {
  DecayTestModel model;
  model.k = std::numeric_limits<double>::quiet_NaN();
  model.c = 100.0;
  Step step(&model, 0.0, 1.0, 1e-6);
  EXPECT_FALSE(step.ok);
  EXPECT_EQ(step.out, "");
  EXPECT_LE(step.lsoda.nfe, 31);
}

TEST(LSODAModelStep, NullModelAndModelWithoutStates) {
  Step none(nullptr, 0.0, 1.0, 1e-6);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.out, "");

  Stateless model;
  model.in = 2.0;
  Step empty(&model, 0.0, 1.0, 1e-6);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.out, "lsoda -- neq = 0 is less than 1\n");
  EXPECT_EQ(model.in, 2.0);
}

TEST(LSODAModelStep, InitialStepSizeFromTheTolerances) {
  // With every state 0 the tolerance scale is 100·ETA; otherwise it is the
  // largest atol/|y|. The first step of a linear y' = 1 is accepted as tried.
  struct Case {
    double y0, expected;
  };
  const double eta = kOSLSODAIntegrator::ETA, atol = 1e-6, s = 1.0 / atol;
  const double tol0 = 100 * eta, tol1 = atol / 2.0;
  const std::vector<Case> cases = {
      {0.0, 1.0 / std::sqrt(1.0 / tol0 + tol0 * s * s)},
      {2.0, 1.0 / std::sqrt(1.0 / tol1 + tol1 * s * s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y0);
    kOSLSODAIntegrator lsoda{};
    lsoda.setDerivativeFunction(
        [](void*, double, const double*, double* ydot) { ydot[0] = 1.0; }, nullptr);
    double y[2] = {0, c.y0}, rtol[2] = {0, 0}, atolv[2] = {0, atol};
    double t = 0;
    int istate = 1;
    lsoda.lsoda(1, y, &t, 1.0, 2, rtol, atolv, 2, &istate, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(istate, 2);
    EXPECT_DOUBLE_EQ(lsoda.hu, c.expected);
  }
}
