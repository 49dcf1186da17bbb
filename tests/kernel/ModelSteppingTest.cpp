// Stepping a model over one time interval: the parameter check, the static
// path, the integrated path with a fresh integrator per step, initial values
// at the start of a run, and step-averaged variables.
#include "kernel/kOSModel.h"

#include "kernel/kOSInitialValues.h"
#include "kernel/kOSParameterManager.h"
#include "support/HeapWatch.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The solver's default accuracy (absolute error per component).
const double kDefaultAccuracy = 1e-3;
const double kMinStep = 1.0 / 1440.0;

// y' = 1 (plain) and rate' = 3 (step-averaged): a constant derivative leaves
// the averaged variable at that constant after every step.
class ConstantRateModel : public kOSModel {
public:
  ConstantRateModel() : kOSModel("constant") {
    defineVariable(&y, "y", false);
    defineVariable(&rate, "rate", true);
    defineVariable(&other, "other", false);
  }
  void modelFunction(double) override {
    d(y) = 1.0;
    d(rate) = 3.0;
    d(other) = 0.0;
  }
  double y, rate, other;
};

// Assigns the derivative of b only on its very first evaluation: the cell
// keeps that value for every later evaluation and step.
class ForgetfulModel : public kOSModel {
public:
  ForgetfulModel() : kOSModel("forgetful") {
    defineVariable(&a, "a", false);
    defineVariable(&b, "b", false);
  }
  void modelFunction(double) override {
    d(a) = 1.0;
    if (first) d(b) = 2.0;
    first = false;
  }
  double a, b;
  bool first = true;
};

// A chain of 40 compartments (c0' = -c0, ci' = c(i-1) - (i+1) ci): more
// states than the integrator keeps on the stack without a work space.
class WideChainModel : public kOSModel {
public:
  static const int kSize = 40;
  WideChainModel() : kOSModel("chain") {
    for (int i = 0; i < kSize; ++i) defineVariable(&c[i], ("c" + std::to_string(i)).c_str(), false);
  }
  void modelFunction(double) override {
    for (int i = 0; i < kSize; ++i) d(c[i]) = (i > 0 ? c[i - 1] : 0.0) - (i + 1) * c[i];
  }
  double c[kSize];
};

TEST(ModelStepping, StepsAfterTheFirstAllocateNothingAndMatchAFreshIntegrator) {
  // The model keeps its integrator's work arrays: every step after the first
  // allocates nothing, and each step still gives bit for bit what an
  // integrator with arrays of its own gives on a twin of the model.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<kOSModel>()> make;
    double accuracy;
  };
  const std::vector<Case> cases = {
      {"nonstiff, step-averaged", [] { return std::unique_ptr<kOSModel>(new DecayTestModel); }, 1e-9},
      {"stiff", [] { return std::unique_ptr<kOSModel>(new StiffLinearTestModel); }, 1e-8},
      {"robertson", [] { return std::unique_ptr<kOSModel>(new RobertsonTestModel); }, 1e-10},
      {"40 states", [] { return std::unique_ptr<kOSModel>(new WideChainModel); }, 1e-7},
  };
  const bool counting = watchingHeap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kOSModel> model = c.make();
    std::unique_ptr<kOSModel> twin = c.make();
    for (kOSModel* m : {model.get(), twin.get()}) m->setStateVariableValue(0, 1.0);
    ASSERT_TRUE(model->solve1Step(0.0, 0.5, nullptr, kMinStep, c.accuracy));
    size_t allocated = 0;
    for (int step = 1; step <= 8; ++step) {
      const double t0 = 0.5 * (step - 1), t1 = 0.5 * step;
      if (step > 1) {
        const size_t before = heapAllocations();
        const bool ok = model->solve1Step(t0, t1, nullptr, kMinStep, c.accuracy);
        allocated += heapAllocations() - before;
        ASSERT_TRUE(ok) << "step " << step;
      }
      kOSLSODAIntegrator fresh{};
      ASSERT_TRUE(fresh.solve1Step(twin.get(), t0, t1, c.accuracy));
      for (int i = 0; i < model->numStateVariables(); ++i) {
        const double a = model->stateVariableValue(i), b = twin->stateVariableValue(i);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "state " << i << " after step " << step;
      }
    }
    if (counting) {
      EXPECT_EQ(allocated, 0u);
    }
  }
  if (!counting) GTEST_SKIP() << "allocations are counted only under the sanitizers";
}

TEST(ModelStepping, DecayMatchesClosedFormAndStepAveragedMean) {
  DecayTestModel m;
  m.c = 100.0;
  m.k = 0.5;
  ASSERT_TRUE(m.solve1Step(0.0, 2.0, nullptr, kMinStep, 1e-9));
  // Absolute error control at 1e-9 per component, with a margin for the
  // accumulation over the internal steps.
  EXPECT_NEAR(m.c, 100.0 * std::exp(-1.0), 1e-7);
  EXPECT_NEAR(m.loss, 100.0 * (1.0 - std::exp(-1.0)) / 2.0, 1e-7);
}

TEST(ModelStepping, StepSequenceMatchesDeSolve) {
  // model_stepping_deSolve.R: each step a fresh integration from the state
  // the previous step left, as the model does.
  const auto records = readReferenceFile("model_stepping_deSolve.txt");
  ASSERT_FALSE(records.empty());
  double accuracy = -1.0;
  DecayTestModel m;
  for (const ReferenceRecord& r : records) {
    if (r.number(1) != accuracy) {  // a new sequence starts from c = 100
      accuracy = r.number(1);
      m.c = 100.0;
      m.loss = -5.0;  // an averaged variable starts every step at 0
    }
    const double t0 = r.number(2), t1 = r.number(3);
    ASSERT_TRUE(m.solve1Step(t0, t1, nullptr, kMinStep, accuracy));
    // The same algorithm on the same problem: agreement far below the
    // requested accuracy.
    EXPECT_NEAR(m.c, r.number(4), 1e-9 * std::fabs(r.number(4)) + 1e-3 * accuracy)
        << "step " << t0 << " to " << t1 << " at " << accuracy;
    EXPECT_NEAR(m.loss, r.number(5), 1e-9 * std::fabs(r.number(5)) + 1e-3 * accuracy)
        << "step " << t0 << " to " << t1 << " at " << accuracy;
  }
  // The mean loss rate of the first step at 1e-9: deSolve gives
  // 63.2120558832834, the exact value is 100 (1 - 1/e) = 63.21205588285577.
  DecayTestModel first;
  first.c = 100.0;
  ASSERT_TRUE(first.solve1Step(0.0, 1.0, nullptr, kMinStep, 1e-9));
  EXPECT_NEAR(first.loss, 63.2120558832834, 63.2120558832834 * 1e-9);
  EXPECT_NEAR(first.loss, 63.21205588285577, 1e-8);
}

TEST(ModelStepping, StiffChainFollowsClosedForm) {
  StiffLinearTestModel m;
  m.y1 = 1.0;
  m.y2 = 0.0;
  const double times[] = {0.0, 0.001, 0.01, 0.5, 2.0};
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(m.solve1Step(times[i - 1], times[i], nullptr, kMinStep, 1e-8));
    const double t = times[i];
    const double y1 = std::exp(-1000.0 * t);
    const double y2 = 1000.0 / (1.0 - 1000.0) * (std::exp(-1000.0 * t) - std::exp(-t));
    EXPECT_NEAR(m.y1, y1, 1e-6) << "t = " << t;
    EXPECT_NEAR(m.y2, y2, 1e-6) << "t = " << t;
  }
}

TEST(ModelStepping, FailingParameterCheckFailsAndChangesNothing) {
  LinearTestModel m;
  m.y = 4.0;
  m.a = -1.0;  // the model's check refuses a < 0
  kOSInitialValues iv;
  iv.setDefaultValueForVariable(10.0, "y");
  StdoutCapture capture;
  EXPECT_FALSE(m.solve1Step(0.0, 1.0, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_FALSE(m.solve1Step(1.0, 1.0, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_EQ(m.y, 4.0);
  EXPECT_EQ(capture.release(), "");
}

TEST(ModelStepping, StaticModelTakesItsCellsAsStateInAnyDirection) {
  StaticTestModel m;
  m.count = 5.0;
  m.increment = 2.0;
  kOSInitialValues iv;
  iv.setDefaultValueForVariable(100.0, "count");
  iv.setDefaultValueForVariable(100.0, "time");
  ASSERT_TRUE(m.solve1Step(3.0, 4.0, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_EQ(m.count, 7.0);  // initial values are ignored
  EXPECT_EQ(m.time, 3.0);   // evaluated at t0
  ASSERT_TRUE(m.solve1Step(9.0, 1.0, nullptr, kMinStep, kDefaultAccuracy));
  EXPECT_EQ(m.count, 9.0);
  EXPECT_EQ(m.time, 9.0);
  // Nor does it integrate: a NaN end or a zero accuracy change nothing.
  ASSERT_TRUE(m.solve1Step(2.0, kNaN, nullptr, kMinStep, 0.0));
  EXPECT_EQ(m.count, 11.0);
}

TEST(ModelStepping, InitialValuesSetEveryStateAtTheStartOfAStep) {
  DecayTestModel m;
  m.c = 55.0;
  m.loss = 55.0;
  m.k = 1.0;
  kOSInitialValues iv;
  iv.setValueForVariable(100.0, "c", "m1");
  iv.setDefaultValueForVariable(20.0, "c");
  iv.setDefaultValueForVariable(999.0, "loss");  // no effect on an integrated step
  m.setModelId("m1");
  ASSERT_TRUE(m.solve1Step(0.0, 1.0, &iv, kMinStep, 1e-9));
  EXPECT_NEAR(m.c, 100.0 * std::exp(-1.0), 1e-7);
  EXPECT_NEAR(m.loss, 100.0 * (1.0 - std::exp(-1.0)), 1e-7);

  m.setModelId("m2");  // another model takes the default
  ASSERT_TRUE(m.solve1Step(0.0, 1.0, &iv, kMinStep, 1e-9));
  EXPECT_NEAR(m.c, 20.0 * std::exp(-1.0), 1e-7);

  // A state variable without any initial value restarts at 0.
  ConstantRateModel z;
  z.y = 8.0;
  z.other = 8.0;
  kOSInitialValues only;
  only.setDefaultValueForVariable(1.0, "y");
  StdoutCapture capture;
  ASSERT_TRUE(z.solve1Step(0.0, 2.0, &only, kMinStep, kDefaultAccuracy));
  EXPECT_EQ(capture.release(), "");
  EXPECT_NEAR(z.y, 3.0, 1e-9);
  EXPECT_EQ(z.other, 0.0);
}

TEST(ModelStepping, InitialValuesFromTheStoreReachTheModel) {
  kOSParameterManager store;
  store.initParam("c@0", "m1", 40.0);
  kOSInitialValues iv;
  iv.setDefaultValueForVariable(1.0, "c");
  iv.setParameterManager(&store);
  DecayTestModel m;
  m.setModelId("m1");
  m.k = 0.0;  // keep c where it starts
  ASSERT_TRUE(m.solve1Step(0.0, 1.0, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_NEAR(m.c, 40.0, 1e-12);
}

TEST(ModelStepping, StepAveragedVariableHoldsTheMeanOfItsDerivative) {
  ConstantRateModel m;
  m.rate = -40.0;
  kOSInitialValues iv;
  iv.setDefaultValueForVariable(50.0, "rate");
  ASSERT_TRUE(m.solve1Step(0.0, 0.25, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_NEAR(m.rate, 3.0, 1e-9);
  ASSERT_TRUE(m.solve1Step(0.25, 10.0, nullptr, kMinStep, kDefaultAccuracy));
  EXPECT_NEAR(m.rate, 3.0, 1e-9);
}

TEST(ModelStepping, RepeatedStartTimeStillStartsFromTheInitialValues) {
  // A run over the times 0, 0, 1: the initial values come with the first
  // step, which is empty. The run must not start from what an earlier run
  // left in the model.
  kOSInitialValues iv;
  iv.setValueForVariable(100.0, "c", "m1");
  DecayTestModel m;
  m.setModelId("m1");
  m.c = 3.0;  // left by an earlier run
  ASSERT_TRUE(m.solve1Step(0.0, 0.0, &iv, kMinStep, 1e-9));
  EXPECT_EQ(m.c, 100.0);
  ASSERT_TRUE(m.solve1Step(0.0, 1.0, nullptr, kMinStep, 1e-9));
  EXPECT_NEAR(m.c, 100.0 * std::exp(-1.0), 1e-7);
}

TEST(ModelStepping, EmptyOrReversedStepsOtherwiseChangeNothing) {
  kOSInitialValues iv;
  iv.setDefaultValueForVariable(100.0, "c");
  DecayTestModel m;
  m.c = 3.0;
  m.loss = 4.0;
  StdoutCapture capture;
  EXPECT_TRUE(m.solve1Step(1.0, 1.0, nullptr, kMinStep, kDefaultAccuracy));
  EXPECT_TRUE(m.solve1Step(2.0, 1.0, &iv, kMinStep, kDefaultAccuracy));
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(m.c, 3.0);
  EXPECT_EQ(m.loss, 4.0);
}

TEST(ModelStepping, NaNTimeFailsItsStep) {
  const double bounds[][2] = {{kNaN, 1.0}, {0.0, kNaN}, {kNaN, kNaN}};
  for (const auto& b : bounds) {
    DecayTestModel m;
    m.c = 2.0;
    StdoutCapture capture;
    EXPECT_FALSE(m.solve1Step(b[0], b[1], nullptr, kMinStep, kDefaultAccuracy))
        << b[0] << " to " << b[1];
    capture.release();
    EXPECT_EQ(m.c, 2.0);
  }
}

TEST(ModelStepping, ZeroAccuracyFailsTheStep) {
  DecayTestModel m;
  m.c = 2.0;
  StdoutCapture capture;
  EXPECT_FALSE(m.solve1Step(0.0, 1.0, nullptr, kMinStep, 0.0));
  EXPECT_EQ(capture.release(), "lsoda -- ewt[1] = 0 <= 0.\n");
  EXPECT_EQ(m.c, 2.0);
}

TEST(ModelStepping, UnassignedDerivativeKeepsItsLastValue) {
  ForgetfulModel m;
  ASSERT_TRUE(m.solve1Step(0.0, 1.0, nullptr, kMinStep, kDefaultAccuracy));
  EXPECT_NEAR(m.b, 2.0, 1e-9);
  ASSERT_TRUE(m.solve1Step(1.0, 2.0, nullptr, kMinStep, kDefaultAccuracy));
  EXPECT_NEAR(m.b, 4.0, 1e-9);
  EXPECT_NEAR(m.a, 2.0, 1e-9);
}

}  // namespace
