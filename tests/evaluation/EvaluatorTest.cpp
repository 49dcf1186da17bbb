// The evaluator on small in-process layouts: the linear test model y' = a
// from y(0) = 2 writes its state into column M, so the modelled values are
// 2 + a t exactly. Scores are checked against independent reference values
// (tests/reference/evaluation_scores.py); the rest pins the order of a run:
// input column, scripts, stepping, filters, failure report, prior and scores.
#include "evaluation/kOSEvaluator.h"

#include "data/kOSDataTable.h"
#include "data/kOSFilter.h"
#include "data/kOSScript.h"
#include "engine/kOSLink.h"
#include "engine/kOSSolver.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/kOSRandomNormalGenerator.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"
#include "ReferenceScores.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The integrator reproduces the straight line to its accuracy setting.
const double kTolerance = 1e-6;

// The reference data: measured 2 + 0.5 t + e on t = 0..10, twice (Y and Y2),
// and the modelled column M, filled by the simulation.
std::string linearTable() {
  const double e[] = {0, 0.1, -0.1, 0.05, 0, -0.05, 0.2, -0.2, 0.1, 0, -0.1};
  std::string text = "t Y Y2 M G U\n";
  char line[200];
  for (int t = 0; t <= 10; ++t) {
    const double y = 2 + 0.5 * t + e[t];
    snprintf(line, sizeof line, "%d %.17g %.17g 0 0 0\n", t, y, y);
    text += line;
  }
  return text;
}

// An error model with a scripted score that records the ranges it was asked
// for; its setting "s" can be driven by the parameter store.
class ScriptedMethod : public kOSEvaluatorMethod {
public:
  bool priorsApply() override { return prior; }
  double evaluate(int from, int to) override {
    ranges.push_back({from, to});
    settingsSeen.push_back(setting);
    return score;
  }
  double score = 0.0;
  bool prior = false;
  double setting = 0.0;
  std::vector<std::pair<int, int>> ranges;
  std::vector<double> settingsSeen;
};

// A prior with a fixed log density, for the prior's failure values.
class FixedDensity : public kOSRandomGenerator {
public:
  explicit FixedDensity(double value) : kOSRandomGenerator(0), density(value) {}
  double generate() override { return 0.0; }
  double logLikeli(double) override { return density; }
  void initialize(std::map<std::string, double>) override {}
  double density;
};

// y' = 1; its step fails while its input gate is negative.
class GatedTestModel : public kOSModel {
public:
  GatedTestModel() : kOSModel("gated") {
    defineVariable(&y, "y", false);
    defineInput(&gate, "gate");
  }
  void modelFunction(double) override { d(y) = 1.0; }
  bool verifyParameters() override { return gate >= 0.0; }
  double y = 0.0, gate = 0.0;
};

// One small layout: the linear model "lin" (y' = a, a from the store) writes
// y into M; the optional gated model "gate" reads column G and writes into
// column U.
struct Layout {
  explicit Layout(std::unique_ptr<kOSDataTable> dataTable, bool withGate = false)
      : table(std::move(dataTable)) {
    linear.setModelId("lin");
    gated.setModelId("gate");
    store.initParam("a", "", 0.5);
    linear.bind(&store);
    initials.setDefaultValueForVariable(2.0, "y");
    std::vector<kOSLink> inputs, outputs(1);
    outputs[0].establish(&linear, "y", table->portForColumn("M"));
    if (withGate) {
      inputs.resize(1);
      inputs[0].establish(table->portForColumn("G"), &gated, "gate");
      outputs.resize(2);
      outputs[1].establish(&gated, "y", table->portForColumn("U"));
    }
    solver.reset(new kOSSolver(inputs, outputs));
    evaluator.setDataTable(table.get());
    evaluator.setSolver(solver.get());
    evaluator.setParameters(&store);
    evaluator.setInitialValues(&initials);
  }
  // An error model of the factory comparing M (or `modelled`) with `measured`.
  kOSEvaluatorMethod* compare(const std::string& method, const std::string& measured,
                              std::multimap<std::string, std::string> settings = {},
                              const std::string& modelled = "M") {
    kOSComparisonLink link(table.get(), modelled, measured);
    kOSEvaluatorMethod* model = createEvalMethod(method);
    model->setComparisonLink(link);
    model->setParameterStorage(&store);
    StdoutCapture quiet;  // the settings messages are tested elsewhere
    model->setParams(settings);
    links.push_back(link);
    methods.push_back(model);
    return model;
  }
  ScriptedMethod* scripted(const std::string& measured, double score) {
    ScriptedMethod* model = new ScriptedMethod();
    model->score = score;
    kOSComparisonLink link(table.get(), "M", measured);
    model->setComparisonLink(link);
    links.push_back(link);
    methods.push_back(model);
    return model;
  }
  // Hands the comparisons to the evaluator, as the layout does.
  void finish(const std::vector<double>& weights = {}) {
    evaluator.setComparisonLinks(links);
    evaluator.setEvaluatorMethods(methods);
    evaluator.setEvaluatorWeights(weights);
  }
  double column(const std::string& name, int row) const { return table->valueForColumn(name, row); }

  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
  kOSInitialValues initials;
  LinearTestModel linear;
  GatedTestModel gated;
  std::unique_ptr<kOSSolver> solver;
  std::vector<kOSComparisonLink> links;
  std::vector<kOSEvaluatorMethod*> methods;
  kOSEvaluator evaluator;
};

class EvaluatorTest : public TableTest {
protected:
  std::unique_ptr<Layout> layout(const std::string& text = linearTable(), bool withGate = false) {
    return std::unique_ptr<Layout>(new Layout(makeTable(text), withGate));
  }
};

// ---- scores ------------------------------------------------------------------

TEST_F(EvaluatorTest, ScoresTheLinearModelAsTheReference) {
  struct Comparison {
    const char* method;
    const char* measured;
    double weight;
  };
  struct Case {
    const char* key;
    std::vector<Comparison> comparisons;
    bool prior;
  };
  const Case cases[] = {
      {"linear_normal_sigma01", {{"Normal", "Y", 1}}, false},
      {"linear_normal_prior", {{"Normal", "Y", 1}}, true},
      {"linear_ns", {{"NS", "Y", 1}}, true},  // no prior: NS is no likelihood
      // The first error model decides whether the prior counts.
      {"linear_ns_w2_normal_w05", {{"NS", "Y", 2}, {"Normal", "Y2", 0.5}}, true},
      {"linear_normal_w05_ns_w2_prior", {{"Normal", "Y", 0.5}, {"NS", "Y2", 2}}, true},
  };
  kOSRandomNormalGenerator prior(0.5, 0.2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto l = layout();
    if (c.prior) l->store.linkDistributionToParam(&prior, "a", "");
    std::vector<double> weights;
    for (const Comparison& comparison : c.comparisons) {
      l->compare(comparison.method, comparison.measured, {{"sigma", "0.1"}});
      weights.push_back(comparison.weight);
    }
    l->finish(weights);
    StdoutCapture capture;
    const double score = l->evaluator.evaluate();
    EXPECT_EQ(capture.release(), "");
    EXPECT_NEAR(score, referenceScore(c.key), kTolerance);
    for (int row = 1; row <= 10; ++row) EXPECT_NEAR(l->column("M", row), 2 + 0.5 * row, 1e-9);
  }
}

TEST_F(EvaluatorTest, ScoresGivenParameterValues) {
  auto l = layout();
  l->compare("Normal", "Y", {{"sigma", "0.1"}});
  l->finish();
  double a = 0.6;
  EXPECT_NEAR(l->evaluator.evaluate(&a, 1), referenceScore("linear_normal_a06"), kTolerance);
  EXPECT_EQ(l->linear.a, 0.6);
  EXPECT_NEAR(l->evaluator.evaluate(std::vector<double>{0.5}), referenceScore("linear_normal_sigma01"), kTolerance);
  // No values: the current ones are scored.
  EXPECT_NEAR(l->evaluator.evaluate(std::vector<double>{}), referenceScore("linear_normal_sigma01"), kTolerance);
  EXPECT_EQ(l->evaluator.parameters(), &l->store);
}

// ---- configuration ---------------------------------------------------------------

TEST_F(EvaluatorTest, StartsWithTheDefaultSettings) {
  kOSEvaluator evaluator;
  EXPECT_TRUE(evaluator.verbose);
  EXPECT_FALSE(evaluator.particleSwarmActive);
  EXPECT_EQ(evaluator.particleSwarmSize, 20);
  EXPECT_EQ(evaluator.particleSwarmMaxRounds, 100);
  EXPECT_EQ(evaluator.particleSwarmIdleRounds, 10);
  EXPECT_TRUE(evaluator.nelderMeadActive);
  EXPECT_EQ(evaluator.nelderMeadMaxRounds, 100);
  EXPECT_EQ(evaluator.nelderMeadTolerance, 1e-7);
  EXPECT_EQ(evaluator.startRow, -1);
  EXPECT_EQ(evaluator.endRow, -1);
  EXPECT_EQ(evaluator.inputCell, nullptr);
  EXPECT_EQ(evaluator.parameters(), nullptr);
  evaluator.setParticleSwarmActive(true);
  evaluator.setParticleSwarmSize(-3);  // taken as given
  evaluator.setParticleSwarmMaxRounds(7);
  evaluator.setParticleSwarmIdleRounds(2);
  evaluator.setNelderMeadActive(false);
  evaluator.setNelderMeadMaxRounds(0);
  evaluator.setNelderMeadTolerance(0.5);
  evaluator.setVerbose(false);
  EXPECT_TRUE(evaluator.particleSwarmActive);
  EXPECT_EQ(evaluator.particleSwarmSize, -3);
  EXPECT_EQ(evaluator.particleSwarmMaxRounds, 7);
  EXPECT_EQ(evaluator.particleSwarmIdleRounds, 2);
  EXPECT_FALSE(evaluator.nelderMeadActive);
  EXPECT_EQ(evaluator.nelderMeadMaxRounds, 0);
  EXPECT_EQ(evaluator.nelderMeadTolerance, 0.5);
  EXPECT_FALSE(evaluator.verbose);
}

TEST_F(EvaluatorTest, AMisconfiguredEvaluatorRunsNothing) {
  struct Case {
    const char* name;
    void (*spoil)(Layout&);
  };
  const Case cases[] = {
      {"no table", [](Layout& l) { l.evaluator.dataTable = nullptr; }},
      {"no solver", [](Layout& l) { l.evaluator.setSolver(nullptr); }},
      {"no initial values", [](Layout& l) { l.evaluator.setInitialValues(nullptr); }},
      {"no parameter store", [](Layout& l) { l.evaluator.setParameters(nullptr); }},
      {"no comparison links", [](Layout& l) { l.evaluator.setComparisonLinks({}); }},
      {"more links than error models",
       [](Layout& l) { l.evaluator.setComparisonLinks({l.links[0], l.links[0]}); }},
      {"no error models", [](Layout& l) { l.evaluator.setEvaluatorMethods({}); }},
      // A null error model gets no weight.
      {"a null error model",
       [](Layout& l) {
         l.evaluator.setComparisonLinks({l.links[0], l.links[0]});
         l.evaluator.setEvaluatorMethods({createEvalMethod("NS"), nullptr});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layout();
    l->compare("Normal", "Y");
    l->finish();
    c.spoil(*l);
    StdoutCapture capture;
    EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
    EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
    EXPECT_EQ(capture.release(),
              "[Error]: Evaluator was misconfigured.\n[Error]: Evaluator was misconfigured.\n");
    EXPECT_EQ(l->column("M", 5), 0.0);  // nothing ran
  }
}

TEST_F(EvaluatorTest, RefusesATableWithoutTimeColumn) {
  auto table = makeTable("t Y M\n0 1 1\n", "");
  kOSEvaluator evaluator;
  kOSParameterManager store;
  StdoutCapture capture;
  evaluator.setDataTable(table.get());
  EXPECT_EQ(evaluator.dataTable, nullptr);
  EXPECT_EQ(evaluator.evaluate(nullptr, 0), DBL_MAX);  // no store either
  evaluator.setParameters(&store);
  double value = 3.0;
  EXPECT_EQ(evaluator.evaluate(&value, 1), DBL_MAX);
  EXPECT_EQ(capture.release(),
            "[Error]: Data table must have a TIME field.\n"
            "[Error]: Evaluator was misconfigured.\n"
            "[Error]: Evaluator was misconfigured.\n");
}

TEST_F(EvaluatorTest, WeightsAreSetAfterTheErrorModels) {
  auto l = layout();
  l->scripted("Y", 1.0);
  l->scripted("Y2", 10.0);
  l->evaluator.setComparisonLinks(l->links);
  l->evaluator.setEvaluatorMethods(l->methods);
  EXPECT_EQ(l->evaluator.evaluatorWeights, (std::vector<double>{1, 1}));
  l->evaluator.setEvaluatorWeights({3});  // fewer: only the first changes
  EXPECT_DOUBLE_EQ(l->evaluator.evaluate(), 13.0);
  l->evaluator.setEvaluatorWeights({2, 0.5, 9});  // more: the extra is ignored
  EXPECT_EQ(l->evaluator.evaluatorWeights, (std::vector<double>{2, 0.5}));
  EXPECT_DOUBLE_EQ(l->evaluator.evaluate(), 7.0);
  // New error models start over with weight 1 each; handing in the same
  // objects again keeps them alive.
  l->evaluator.setEvaluatorMethods(l->methods);
  EXPECT_EQ(l->evaluator.evaluatorWeights, (std::vector<double>{1, 1}));
  EXPECT_DOUBLE_EQ(l->evaluator.evaluate(), 11.0);
  // Error models get the evaluator's table and their own copy of the link.
  EXPECT_EQ(l->methods[1]->comparisonLink(), l->links[1]);
}

TEST_F(EvaluatorTest, PredictiveModeReachesEveryCopyOfTheLinks) {
  auto l = layout();
  kOSEvaluatorMethod* normal = l->compare("Normal", "Y", {{"sigma", "0.1"}});
  kOSEvaluatorMethod* ns = l->compare("NS", "Y2");
  l->finish();
  EXPECT_TRUE(l->evaluator.setPredictiveMode(true));
  EXPECT_TRUE(l->evaluator.comparisonLinks[0].isPredictive());
  EXPECT_TRUE(l->evaluator.comparisonLinks[1].isPredictive());
  EXPECT_TRUE(normal->comparisonLink().isPredictive());
  EXPECT_TRUE(ns->comparisonLink().isPredictive());
  EXPECT_FALSE(l->links[0].isPredictive());  // the layout's own copy
  // No row is compared: nothing is scored, the simulation still runs.
  EXPECT_EQ(l->evaluator.evaluate(), 0.0);
  EXPECT_NEAR(l->column("M", 4), 4.0, 1e-9);
  std::map<std::string, std::vector<double>> series;
  normal->createSampleSeries(&series);
  EXPECT_EQ(series["YE_M"].size(), 10u);
  EXPECT_NE(series["YE_M"][3], l->column("Y", 4));
  l->evaluator.setPredictiveMode(false);
  EXPECT_FALSE(normal->comparisonLink().isPredictive());
  EXPECT_NEAR(l->evaluator.evaluate(), referenceScore("linear_normal_sigma01") + referenceScore("linear_ns"), kTolerance);

  // Without comparison links nothing changes.
  l->evaluator.setComparisonLinks({});
  EXPECT_TRUE(l->evaluator.setPredictiveMode(true));
  EXPECT_FALSE(normal->comparisonLink().isPredictive());
}

// ---- stepping --------------------------------------------------------------------

TEST_F(EvaluatorTest, StepsEveryRowAfterTheFirstAndScoresThem) {
  auto l = layout();
  ScriptedMethod* model = l->scripted("Y", 1.5);
  l->finish();
  EXPECT_EQ(l->evaluator.evaluate(), 1.5);
  EXPECT_EQ(model->ranges, (std::vector<std::pair<int, int>>{{1, 11}}));
  EXPECT_EQ(l->column("M", 0), 0.0);  // row 0 is the starting point
  EXPECT_NEAR(l->column("M", 10), 7.0, 1e-9);
}

TEST_F(EvaluatorTest, NoStepLeadsPastTheLastRow) {
  // All times below 0: a step from the last row to the 0.0 of "no row" would
  // integrate one more time unit.
  auto l = layout("t Y M G U\n-3 1 0 0 0\n-2 1 0 0 0\n-1 1 0 0 0\n");
  ScriptedMethod* model = l->scripted("Y", 0.0);
  l->finish();
  l->evaluator.evaluate();
  EXPECT_NEAR(l->linear.y, 2.0 + 0.5 * 2, 1e-9);
  EXPECT_NEAR(l->column("M", 2), 3.0, 1e-9);
  EXPECT_EQ(model->ranges, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST_F(EvaluatorTest, AOneRowTableIsNotSteppedAndScoresAnEmptyRange) {
  auto l = layout("t Y M G U\n0 1 5 0 0\n");
  ScriptedMethod* model = l->scripted("Y", 0.25);
  l->finish();
  EXPECT_EQ(l->evaluator.evaluate(), 0.25);
  EXPECT_EQ(model->ranges, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(l->column("M", 0), 5.0);
}

TEST_F(EvaluatorTest, APartialRunContinuesFromTheSavedState) {
  auto l = layout();
  ScriptedMethod* model = l->scripted("Y", 0.0);
  l->finish();
  l->evaluator.evaluate();  // M = 2 + 0.5 t everywhere
  l->evaluator.startRow = 5;
  l->evaluator.endRow = 9;
  l->evaluator.savedModelState = {{"lin", {{"y", 100.0}}}};
  StdoutCapture capture;
  l->evaluator.evaluate();
  EXPECT_EQ(capture.release(), "");
  // Every stepped row is scored, the end row included.
  EXPECT_EQ(model->ranges.back(), std::make_pair(6, 10));
  EXPECT_NEAR(l->column("M", 5), 4.5, 1e-9);  // not stepped
  // Row 9 is the last stepped row: its results are stored although the run
  // ends on it.
  for (int row = 6; row <= 9; ++row) EXPECT_NEAR(l->column("M", row), 100 + 0.5 * (row - 5), 1e-9);
  EXPECT_NEAR(l->column("M", 10), 7.0, 1e-9);

  // Without a saved state the run goes on from the models' current state.
  l->evaluator.savedModelState.clear();
  StdoutCapture second;
  l->evaluator.evaluate();
  EXPECT_EQ(second.release(), "[Error]: Model state is empty for starting point of partial run.\n");
  EXPECT_NEAR(l->column("M", 6), 102.0 + 0.5, 1e-9);

  // An end beyond the table neither steps nor scores rows that do not exist.
  l->evaluator.savedModelState = {{"lin", {{"y", 0.0}}}};
  l->evaluator.endRow = 50;
  l->evaluator.evaluate();
  EXPECT_EQ(model->ranges.back(), std::make_pair(6, 11));
  EXPECT_NEAR(l->column("M", 10), 2.5, 1e-9);
}

TEST_F(EvaluatorTest, TheInputColumnTakesThePlainValuesByTheirRowNumber) {
  auto l = layout();
  l->scripted("Y", 0.0);
  l->finish();
  l->store.clearAllParams();
  l->store.initParam("R0", "", 10.0);
  l->store.initParam("R1", "", 11.0);
  l->store.initParam("R2", "", 12.0);  // row 10 + 2 lies outside the table
  l->store.initParam("R-9", "", 1.0);
  l->evaluator.inputCell = l->table->portForColumn("U");
  l->evaluator.startRow = 9;
  l->evaluator.savedModelState = {{"lin", {{"y", 0.0}}}};
  l->evaluator.evaluate();
  EXPECT_EQ(l->column("U", 9), 10.0);
  EXPECT_EQ(l->column("U", 10), 11.0);
  EXPECT_EQ(l->column("U", 0), 1.0);
  EXPECT_EQ(l->column("U", 8), 0.0);
}

// ---- failures ------------------------------------------------------------------------

TEST_F(EvaluatorTest, TheFailureReportNamesTheLastFailedRow) {
  std::string text = "t Y M G U\n";
  for (int t = 0; t <= 8; ++t) text += std::to_string(t) + " 1 0 " + (t == 3 || t == 6 ? "-1" : "0") + " 0\n";
  auto l = layout(text, true);
  l->scripted("Y", 0.0);
  l->finish();
  StdoutCapture capture;
  EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
  char stability[200];
  snprintf(stability, sizeof stability,
           "[Warning]: Numerical stability could not be achieved with the minimal stepsize of %e.\n",
           1.0 / 1440);
  EXPECT_EQ(capture.release(), std::string(stability) +
                                   "a=0.5  \n"
                                   "*** Models causing this error ***\n"
                                   "\tgate (gated)\n"
                                   "*** Error location ***\n"
                                   "\trow: #6\n"
                                   "\tstarting time coordinate: 5.000000\n");
  // The run went on after the failures.
  EXPECT_NEAR(l->column("M", 8), 6.0, 1e-9);

  // Quiet: the same failure without a line.
  l->evaluator.setVerbose(false);
  StdoutCapture quiet;
  EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
  EXPECT_EQ(quiet.release(), "");
}

TEST_F(EvaluatorTest, EachRunReportsOnlyItsOwnFaultyModels) {
  std::string text = "t Y M G U\n";
  for (int t = 0; t <= 8; ++t) text += std::to_string(t) + " 1 0 0 0\n";
  auto l = layout(text, true);
  l->scripted("Y", 0.0);
  l->finish();
  l->evaluator.setVerbose(false);
  l->store.setValueForParam(-1.0, "a");  // the linear model fails every step
  EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
  // A partial run without saved state (no initial values, nothing else that
  // would empty the solver's list) in which only the gated model fails.
  l->store.setValueForParam(0.5, "a");
  l->table->setRow(7);
  *l->table->portForColumn("G") = -1.0;
  l->table->setRow(-1);
  l->evaluator.startRow = 4;
  l->evaluator.setVerbose(true);
  StdoutCapture capture;
  EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
  const std::string text2 = capture.release();
  EXPECT_NE(text2.find("*** Models causing this error ***\n\tgate (gated)\n*** Error location"), std::string::npos)
      << text2;
  EXPECT_EQ(text2.find("lin (linear)"), std::string::npos) << text2;
}

TEST_F(EvaluatorTest, AFailedScriptSpoilsTheEvaluationAfterTheRun) {
  struct Case {
    const char* name;
    bool pre, failingModel;
    const char* messages;
  };
  const Case cases[] = {
      {"pre script", true, false,
       "[Error]: Script \"exit 3\" failed to run correctly (return code=768).\n"
       "[Warning]: At least one of the scripts did not execute properly.\n"},
      {"post script", false, false,
       "[Error]: Script \"exit 3\" failed to run correctly (return code=768).\n"
       "[Warning]: At least one of the scripts did not execute properly.\n"},
      // A failed step decides first (quietly here): no script warning.
      {"pre script and failed step", true, true,
       "[Error]: Script \"exit 3\" failed to run correctly (return code=768).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layout();
    l->compare("Normal", "Y", {{"sigma", "0.1"}});
    l->finish();
    kOSScript failing;
    failing.setCommandString("exit 3");
    failing.setDataTable(l->table.get());
    failing.setParameterManager(&l->store);
    kOSScript fine = failing;
    fine.setCommandString("true");
    if (c.pre) l->evaluator.setPreScripts({failing, fine});
    else l->evaluator.setPostScripts({fine, failing});
    if (c.failingModel) {
      l->evaluator.setVerbose(false);
      l->store.setValueForParam(-1.0, "a");
    }
    StdoutCapture capture;
    EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
    EXPECT_EQ(capture.release(), c.messages);
    if (!c.failingModel) {
      EXPECT_NEAR(l->column("M", 10), 7.0, 1e-9);  // the simulation ran
    }
  }
}

TEST_F(EvaluatorTest, FiltersRunBeforeTheScores) {
  auto l = layout();
  // The error model compares the filtered column U (U = M) with Y.
  l->compare("Normal", "Y", {{"sigma", "0.1"}}, "U");
  l->finish();
  kOSFilter filter;
  filter.setDataTable(l->table.get());
  filter.setSrcFieldName("M");
  filter.setDestFieldName("U");
  filter.setFunction("max");
  l->evaluator.setFilters({nullptr, &filter});
  EXPECT_NEAR(l->evaluator.evaluate(), referenceScore("linear_normal_sigma01"), kTolerance);
}

TEST_F(EvaluatorTest, AnUnusableScoreFailsTheEvaluationUnlessItsWeightIsZero) {
  struct Case {
    const char* name;
    double score, weight;
    bool fails;
  };
  const Case cases[] = {
      {"NaN", NAN, 1, true},
      {"+inf", INFINITY, 1, true},
      {"-inf", -INFINITY, 2, true},
      {"DBL_MAX", DBL_MAX, 0.5, true},
      // A finite sum must not come out of an impossible score.
      {"-DBL_MAX", -DBL_MAX, 1, true},
      {"DBL_MAX weighted 0", DBL_MAX, 0, false},
      {"-DBL_MAX weighted 0", -DBL_MAX, 0, false},
      {"+inf weighted 0", INFINITY, 0, true},
      {"NaN weighted 0", NAN, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layout();
    ScriptedMethod* bad = l->scripted("Y", c.score);
    ScriptedMethod* after = l->scripted("Y2", 2.0);
    // Both follow the store's "s": the loop refreshes every model.
    l->store.initParam("s", "", 4.0);
    for (ScriptedMethod* m : {bad, after}) {
      m->setParameterStorage(&l->store);
      m->setParamValueDynamically(&m->setting, "s", "");
    }
    l->finish({c.weight, 1.0});
    l->store.setValueForParam(8.0, "s");
    StdoutCapture capture;
    const double score = l->evaluator.evaluate();
    const std::string text = capture.release();
    EXPECT_EQ(score, c.fails ? DBL_MAX : 2.0);
    char warning[200];
    snprintf(warning, sizeof warning, "[Warning]: Log likelihood of M = %g\n", c.score);
    EXPECT_EQ(text, warning);
    EXPECT_EQ(after->ranges.size(), 1u);
    EXPECT_EQ(bad->settingsSeen, std::vector<double>{8.0});
    EXPECT_EQ(after->settingsSeen, std::vector<double>{8.0});
  }
}

TEST_F(EvaluatorTest, AnImpossiblePriorFailsTheEvaluation) {
  struct Case {
    const char* name;
    double density;
  };
  const Case cases[] = {{"outside the support", -DBL_MAX}, {"NaN", NAN}, {"+inf", INFINITY}, {"-inf", -INFINITY},
                        {"DBL_MAX", DBL_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layout();
    ScriptedMethod* first = l->scripted("Y", -1e300);  // could pull a DBL_MAX prior down
    first->prior = true;
    l->finish();
    FixedDensity prior(c.density);
    l->store.linkDistributionToParam(&prior, "a", "");
    l->evaluator.setVerbose(false);
    EXPECT_EQ(l->evaluator.evaluate(), DBL_MAX);
  }
  // A finite prior counts once, with the first model's gate.
  auto l = layout();
  ScriptedMethod* first = l->scripted("Y", 1.0);
  l->scripted("Y2", 1.0)->prior = true;
  l->finish();
  FixedDensity prior(-3.0);
  l->store.linkDistributionToParam(&prior, "a", "");
  EXPECT_EQ(l->evaluator.evaluate(), 2.0);
  first->prior = true;
  EXPECT_EQ(l->evaluator.evaluate(), 5.0);
}

}  // namespace
