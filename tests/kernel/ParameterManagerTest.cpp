// The parameter store: values and plain values, which operations refresh the
// bound models, binding and detaching, limits, priors and emptying.
#include "kernel/kOSParameterManager.h"

#include "kernel/kOSModel.h"
#include "numerics/kOSRandomGenerator.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A prior with a fixed log density that records where it was evaluated.
class FixedPrior : public kOSRandomGenerator {
public:
  // Every logLikeli call returns result whatever x is, so each test chooses exactly the term this
  // prior adds to the store's sum.
  explicit FixedPrior(double logDensity) : kOSRandomGenerator(0), result(logDensity) {}
  double generate() override { return 0.0; }
  // Counting calls and keeping the last argument lets a test check which cell value the store
  // evaluated and whether a sum stopped before reaching this prior.
  double logLikeli(double x) override {
    ++calls;
    lastX = x;
    return result;
  }
  void initialize(std::map<std::string, double>) override {}
  double result;
  int calls = 0;
  // Starting as NaN means a prior that was never evaluated keeps a value that compares unequal to
  // every cell value.
  double lastX = std::numeric_limits<double>::quiet_NaN();
};

// Records the order in which bound models are refreshed.
class OrderModel : public CountingTestModel {
public:
  OrderModel(std::string name, std::vector<std::string>* log) : log_(log) { setModelId(name); }
  // The id is logged before the base update runs, so the log order is the refresh order and the
  // base refresh count still grows.
  void updateParameters() override {
    log_->push_back(modelId());
    CountingTestModel::updateParameters();
  }

private:
  // Not owned: the vector belongs to the test and must outlive the model.
  std::vector<std::string>* log_;
};

// Cells come from defineParam (value 0) and from initParam by name, by name and id, or with an
// empty id. Plain values and their names follow definition order, and a name with an id is shown
// as Kd[sed2].
TEST(ParameterStore, NewCellsStartAtZeroAndKeepDefinitionOrder) {
  kOSParameterManager store;
  store.defineParam("z");
  store.initParam("b", 2.0);
  store.initParam("Kd", "sed2", 3.0);
  store.initParam("a", "", 4.0);  // empty id: the name alone
  EXPECT_EQ(store.numberOfParams(), 4);
  EXPECT_EQ(store.plainValues(), (std::vector<double>{0.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(store.namesForPlainValues(), (std::vector<std::string>{"z", "b", "Kd[sed2]", "a"}));
  EXPECT_DOUBLE_EQ(store.valueForParam("Kd", "sed2"), 3.0);
  EXPECT_TRUE(store.hasValueForParam("a", ""));
  // The bare name Kd is a different key from Kd with id sed2, so it has no value.
  EXPECT_FALSE(store.hasValueForParam("Kd"));
  store.setValueForParam(5.0, "Kd", "sed2");
  // The flagged key built from name and id reaches the same cell as the two-argument form.
  EXPECT_DOUBLE_EQ(store.valueForParam(store.makeFlaggedStr("Kd", "sed2")), 5.0);
}

// An unknown key gains an entry but no cell: it reports a value, reads 0, has index -1, and leaves
// the plain values untouched.
TEST(ParameterStore, UnknownKeysAreEnteredWithoutCell) {
  kOSParameterManager store;
  store.initParam("a", 1.0);
  store.setValueForParam(7.0, "ghost");
  EXPECT_EQ(store.numberOfParams(), 1);
  EXPECT_TRUE(store.hasValueForParam("ghost"));
  EXPECT_DOUBLE_EQ(store.valueForParam("ghost"), 0.0);
  // A read with an unknown name and id also enters the key, as the next check shows.
  EXPECT_DOUBLE_EQ(store.valueForParam("other", "id"), 0.0);  // entered by the read
  EXPECT_TRUE(store.hasValueForParam("other", "id"));
  EXPECT_EQ(store.indexOfParam("ghost"), -1);
  EXPECT_EQ(store.plainValues(), std::vector<double>{1.0});
  // Defining it gives it a cell.
  store.initParam("ghost", 8.0);
  // The new cell is appended after a, which holds index 0.
  EXPECT_EQ(store.indexOfParam("ghost"), 1);
  EXPECT_DOUBLE_EQ(store.valueForParam("ghost"), 8.0);
}

// Only the positions that exist on both sides are written. Four values into three cells write
// three, and one value writes only the first cell.
TEST(ParameterStore, SetPlainValuesWritesTheOverlapOnly) {
  kOSParameterManager store;
  store.initParam("a", 1.0);
  store.initParam("b", 2.0);
  store.initParam("c", 3.0);
  store.setPlainValues(std::vector<double>{10.0, 20.0, 30.0, 40.0});
  EXPECT_EQ(store.plainValues(), (std::vector<double>{10.0, 20.0, 30.0}));
  store.setPlainValues(std::vector<double>{-1.0});
  EXPECT_EQ(store.plainValues(), (std::vector<double>{-1.0, 20.0, 30.0}));
  double values[] = {5.0, 6.0};
  // A count of 0, a negative count and a null pointer each leave every cell as it was.
  store.setPlainValues(values, 0);
  store.setPlainValues(values, -3);
  store.setPlainValues(nullptr, 3);
  EXPECT_EQ(store.plainValues(), (std::vector<double>{-1.0, 20.0, 30.0}));
  // A count of 2 writes cells a and b and leaves c.
  store.setPlainValues(values, 2);
  EXPECT_EQ(store.plainValues(), (std::vector<double>{5.0, 6.0, 30.0}));
  EXPECT_DOUBLE_EQ(store.valueForParam("b"), 6.0);
}

// How many times one bound model is refreshed by each store operation.
TEST(ParameterStore, RefreshesBoundModelsExactlyForWritingOperations) {
  // Each case has a label for the trace, the store operation to run, and the number of refreshes
  // it must cause.
  struct Case {
    const char* what;
    std::function<void(kOSParameterManager&)> op;
    int refreshes;
  };
  FixedPrior prior(0.0);
  double values[] = {1.0, 2.0};
  // Only writing operations refresh. setPlainValues refreshes even when it writes nothing (an
  // empty vector or a count of 0). A set on a key without a cell, defineParam, clearAllParams,
  // limits, priors and reads refresh nothing.
  const std::vector<Case> cases = {
      {"set on a key with cell", [](kOSParameterManager& s) { s.setValueForParam(5.0, "a"); }, 1},
      {"set by name and id", [](kOSParameterManager& s) { s.setValueForParam(5.0, "Kd", "sed2"); }, 1},
      {"set on an unknown key", [](kOSParameterManager& s) { s.setValueForParam(5.0, "new"); }, 0},
      {"set on a key without cell",
       [](kOSParameterManager& s) {
         // The read enters hollow without a cell, so the following set hits the cell-less case
         // rather than the unknown-key case.
         s.valueForParam("hollow");
         s.setValueForParam(5.0, "hollow");
       },
       0},
      {"initParam", [](kOSParameterManager& s) { s.initParam("b", 2.0); }, 1},
      {"initParam by name and id", [](kOSParameterManager& s) { s.initParam("b", "x", 2.0); }, 1},
      {"defineParam", [](kOSParameterManager& s) { s.defineParam("b"); }, 0},
      {"setPlainValues vector", [](kOSParameterManager& s) { s.setPlainValues(std::vector<double>{3.0}); }, 1},
      {"setPlainValues empty vector", [](kOSParameterManager& s) { s.setPlainValues(std::vector<double>{}); }, 1},
      {"setPlainValues long vector",
       [](kOSParameterManager& s) { s.setPlainValues(std::vector<double>(10, 1.0)); }, 1},
      {"setPlainValues array", [&values](kOSParameterManager& s) { s.setPlainValues(values, 2); }, 1},
      {"setPlainValues count 0", [&values](kOSParameterManager& s) { s.setPlainValues(values, 0); }, 1},
      {"clearAllParams", [](kOSParameterManager& s) { s.clearAllParams(); }, 0},
      {"limits",
       [](kOSParameterManager& s) {
         s.setLimitsForParam(kOSLimits{0.0, 1.0}, "a", "");
         s.limitsForParam("a");
         s.hasLimitsForParam("a");
       },
       0},
      {"prior", [&prior](kOSParameterManager& s) { s.linkDistributionToParam(&prior, "a", ""); }, 0},
      {"reads",
       [](kOSParameterManager& s) {
         s.valueForParam("a");
         s.hasValueForParam("Kd", "sed2");
         s.plainValues();
         s.namesForPlainValues();
         s.logLikelihood(false);
       },
       0},
  };
  // A fresh store and model for each case keep counts from carrying over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kOSParameterManager store;
    store.initParam("a", 1.0);
    store.initParam("Kd", "sed2", 2.0);
    CountingTestModel model;
    model.bind(&store);
    // Binding refreshes once by itself. Resetting the counter means only the operation under test
    // is counted.
    EXPECT_EQ(model.refreshes, 1);  // bind pulls once
    model.refreshes = 0;
    c.op(store);
    EXPECT_EQ(model.refreshes, c.refreshes);
  }
}

// Refresh order is the order of first binding, and binding an already bound model neither moves it
// nor adds it twice.
TEST(ParameterStore, RefreshesEveryBoundModelOnceInBindingOrder) {
  std::vector<std::string> log;
  OrderModel first("first", &log), second("second", &log), third("third", &log);
  kOSParameterManager store;
  store.initParam("a", 1.0);
  second.bind(&store);
  first.bind(&store);
  third.bind(&store);
  // first keeps its place after second, as the expected log shows.
  first.bind(&store);  // bound once only
  log.clear();
  store.setValueForParam(4.0, "a");
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "third"}));
  EXPECT_DOUBLE_EQ(first.a, 4.0);
  EXPECT_DOUBLE_EQ(third.a, 4.0);

  // A detached model is no longer refreshed; the others keep their order.
  first.detach();
  EXPECT_EQ(first.parameterManager(), nullptr);
  first.detach();  // detaching twice is harmless
  log.clear();
  // A single value writes cell a, and that refreshes the remaining bound models.
  store.setPlainValues(std::vector<double>{9.0});
  EXPECT_EQ(log, (std::vector<std::string>{"second", "third"}));
  EXPECT_DOUBLE_EQ(first.a, 4.0);
  EXPECT_DOUBLE_EQ(second.a, 9.0);
}

// Each detach edits the list the destructor walks; every model must end up
// detached and nothing may be read after it was removed (ASan).
TEST(ParameterStore, DestructorDetachesEveryBoundModel) {
  // elsewhere is bound to store and then to other. The store's destructor must leave that second
  // binding alone.
  CountingTestModel a, b, c, elsewhere;
  kOSParameterManager other;
  {
    kOSParameterManager store;
    a.bind(&store);
    b.bind(&store);
    c.bind(&store);
    elsewhere.bind(&store);
    // Binding to another store moves the model there, so the inner store no longer counts it as
    // its own.
    elsewhere.bind(&other);  // now pulls from the other store
  }
  // The destructor has cleared every model's link to the store it was bound to.
  EXPECT_EQ(a.parameterManager(), nullptr);
  EXPECT_EQ(b.parameterManager(), nullptr);
  EXPECT_EQ(c.parameterManager(), nullptr);
  // The binding to the store that still lives is kept.
  EXPECT_EQ(elsewhere.parameterManager(), &other);
  other.initParam("a", 6.0);
  EXPECT_DOUBLE_EQ(elsewhere.a, 6.0);
}

// Emptying removes cells, keys, limits and priors but refreshes no model and keeps the binding.
TEST(ParameterStore, ClearAllParamsEmptiesTheStoreButKeepsModelValues) {
  kOSParameterManager store;
  FixedPrior prior(-1.0);
  store.initParam("a", 3.0);
  store.setLimitsForParam(kOSLimits{0.0, 5.0}, "a", "");
  store.linkDistributionToParam(&prior, "a", "");
  CountingTestModel model;
  model.bind(&store);
  ASSERT_DOUBLE_EQ(model.a, 3.0);
  store.clearAllParams();
  EXPECT_EQ(store.numberOfParams(), 0);
  EXPECT_FALSE(store.hasValueForParam("a"));
  EXPECT_FALSE(store.hasLimitsForParam("a"));
  // With no priors left, the sum is 0.
  EXPECT_DOUBLE_EQ(store.logLikelihood(true), 0.0);
  // The model keeps its last value because clearAllParams does not refresh.
  EXPECT_DOUBLE_EQ(model.a, 3.0);
  EXPECT_EQ(model.parameterManager(), &store);
  // The next change reaches the model again.
  store.initParam("a", 8.0);
  EXPECT_DOUBLE_EQ(model.a, 8.0);
}

// Limits are stored under the flagged key and need no cell. The display form Kd[sed2] does not
// find them.
TEST(ParameterStore, LimitsAreFoundByTheirExactFlaggedKey) {
  kOSParameterManager store;
  store.setLimitsForParam(kOSLimits{1.0, 2.0}, "Kd", "sed2");  // key need not be defined
  store.setLimitsForParam(kOSLimits{3.0, 4.0}, "k", "");
  EXPECT_FALSE(store.hasLimitsForParam("Kd[sed2]"));
  EXPECT_TRUE(store.hasLimitsForParam(store.makeFlaggedStr("Kd", "sed2")));
  EXPECT_TRUE(store.hasLimitsForParam("k"));
  // The flagged key written as a literal finds the same entry as makeFlaggedStr("Kd", "sed2").
  kOSLimits limits = store.limitsForParam("# 2 4 @Kdsed2");
  EXPECT_DOUBLE_EQ(limits.min, 1.0);
  EXPECT_DOUBLE_EQ(limits.max, 2.0);
  store.setLimitsForParam(kOSLimits{-1.0, 0.0}, "k", "");  // replaces
  EXPECT_DOUBLE_EQ(store.limitsForParam("k").min, -1.0);
  // Asking for an unknown key enters (0, 0) under it.
  EXPECT_FALSE(store.hasLimitsForParam("none"));
  // Reading an unknown key returns (0, 0) and enters it, so hasLimitsForParam turns true
  // afterwards. No cell is created.
  limits = store.limitsForParam("none");
  EXPECT_DOUBLE_EQ(limits.min, 0.0);
  EXPECT_DOUBLE_EQ(limits.max, 0.0);
  EXPECT_TRUE(store.hasLimitsForParam("none"));
  EXPECT_EQ(store.numberOfParams(), 0);
}

// Each cell with a prior adds that prior's log density at the cell's value. Undefined keys and
// null priors are skipped, and with no priors the sum is 0.
TEST(ParameterStore, LogLikelihoodSumsThePriorsAtTheCellValues) {
  kOSParameterManager store;
  EXPECT_DOUBLE_EQ(store.logLikelihood(true), 0.0);
  FixedPrior p1(-1.5), p2(-2.25), p3(0.5), unused(-100.0);
  store.initParam("a", 1.0);
  store.initParam("Kd", "sed2", 2.0);
  store.initParam("c", 3.0);
  store.initParam("free", 4.0);
  store.linkDistributionToParam(&p1, "a", "");
  store.linkDistributionToParam(&p2, "Kd", "sed2");
  store.linkDistributionToParam(&p3, "c", "");
  store.linkDistributionToParam(&unused, "missing", "");  // undefined key: ignored
  store.linkDistributionToParam(nullptr, "free", "");     // null prior: ignored
  StdoutCapture capture;
  // -1.5 + -2.25 + 0.5 = -3.25, with nothing printed because every term is finite.
  EXPECT_DOUBLE_EQ(store.logLikelihood(true), -3.25);
  EXPECT_EQ(capture.release(), "");
  EXPECT_DOUBLE_EQ(p1.lastX, 1.0);
  EXPECT_DOUBLE_EQ(p2.lastX, 2.0);
  EXPECT_DOUBLE_EQ(p3.lastX, 3.0);
  EXPECT_EQ(unused.calls, 0);
  // A later link replaces the earlier prior.
  store.linkDistributionToParam(&p3, "a", "");
  EXPECT_DOUBLE_EQ(store.logLikelihood(false), -1.25);
}

// A term of -DBL_MAX ends the sum at once: the result is -DBL_MAX, later priors are never called,
// and a message is printed only when the argument is true.
TEST(ParameterStore, LogLikelihoodStopsAtAValueOutsideTheSupport) {
  kOSParameterManager store;
  FixedPrior p1(-1.0), p2(-DBL_MAX), p3(-1.0);
  store.initParam("a", 1.0);
  store.initParam("Kd", "sed2", 2.5);
  store.initParam("c", 3.0);
  store.linkDistributionToParam(&p1, "a", "");
  store.linkDistributionToParam(&p2, "Kd", "sed2");
  store.linkDistributionToParam(&p3, "c", "");
  StdoutCapture capture;
  EXPECT_EQ(store.logLikelihood(true), -DBL_MAX);
  // One line, with the key in its flagged form and the cell's value.
  EXPECT_EQ(capture.release(), "Prior log likelihood for # 2 4 @Kdsed2=2.500000 is NA\n");
  // The sum stopped at Kd, so c's prior was never evaluated.
  EXPECT_EQ(p3.calls, 0);
  StdoutCapture quiet;
  // With false the same result comes back silently.
  EXPECT_EQ(store.logLikelihood(false), -DBL_MAX);
  EXPECT_EQ(quiet.release(), "");
}

// Infinite and NaN terms do not end the sum; infinite ones are reported.
TEST(ParameterStore, LogLikelihoodSumsInfiniteAndNaNTerms) {
  // Each case pairs a bad term with whether a message is expected. Infinities print one, NaN
  // prints nothing.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double term;
    bool printed;
  };
  for (const Case& c : {Case{inf, true}, Case{-inf, true},
                        Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
    SCOPED_TRACE(c.term);
    kOSParameterManager store;
    FixedPrior bad(c.term), after(-1.0);
    store.initParam("x", 0.25);
    store.initParam("y", 1.0);
    store.linkDistributionToParam(&bad, "x", "");
    store.linkDistributionToParam(&after, "y", "");
    StdoutCapture capture;
    // The following prior still adds -1: inf + -1 stays inf, -inf + -1 stays -inf, and NaN spreads
    // through the sum.
    double result = store.logLikelihood(true);
    EXPECT_EQ(capture.release(), c.printed ? "Prior log likelihood for x=0.250000 is NA\n" : "");
    // The sum went on past the bad term to y.
    EXPECT_EQ(after.calls, 1);
    if (std::isnan(c.term)) {
      EXPECT_TRUE(std::isnan(result));
    } else {
      EXPECT_EQ(result, c.term);
    }
  }
}

// A redefined key leaves its old cell, with its prior, behind without key.
TEST(ParameterStore, PriorOfACellWithoutKeyIsReportedAsUnknown) {
  // Redefining a makes a new cell. The old cell keeps its value and prior but loses its key.
  kOSParameterManager store;
  FixedPrior outside(-DBL_MAX);
  store.initParam("a", 1.0);
  store.linkDistributionToParam(&outside, "a", "");
  store.initParam("a", 2.0);  // new cell without prior
  StdoutCapture capture;
  // The old cell is still summed at 1.0. Its -DBL_MAX ends the sum, and the message names it with
  // a placeholder because no key points to it.
  EXPECT_EQ(store.logLikelihood(true), -DBL_MAX);
  EXPECT_EQ(capture.release(), "Prior log likelihood for <Unknown parameter>=1.000000 is NA\n");
  EXPECT_DOUBLE_EQ(outside.lastX, 1.0);
}

}  // namespace

namespace {

// A bound model that is released before its store leaves the store's list,
// so later refreshes reach only live models (ASan).
TEST(ParameterStore, ReleasedModelLeavesTheStore) {
  // A model destroyed while still bound must leave the store's list before the store next
  // refreshes.
  kOSParameterManager store;
  store.initParam("a", 1.0);
  CountingTestModel survivor;
  survivor.bind(&store);
  {
    // The model is destroyed at the end of this block while still bound.
    auto released = std::make_unique<CountingTestModel>();
    released->bind(&store);
  }
  // This refresh must reach only the survivor; reaching the destroyed model would be a use after
  // free.
  store.setValueForParam(2.0, "a");
  EXPECT_DOUBLE_EQ(survivor.a, 2.0);
}

}  // namespace
