// Calibration of small in-process layouts: the linear test model y' = a from
// y(0) = 2 writes its state into column M, so the modelled values are 2 + a t;
// the normal error model compares M with measured Y on t = 0..10. Optima come
// from tests/reference/linear_calibration.py (linear_calibration.txt). The
// rest pins the order of the phases, their messages and records, refusals and
// the values calibration leaves behind.
#include "evaluation/kOSEvaluator.h"

#include "data/kOSDataTable.h"
#include "engine/kOSLink.h"
#include "engine/kOSSolver.h"
#include "evaluation/CalibrationTestSupport.h"
#include "evaluation/ParticleSwarm.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSParameterManager.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tolerances the calibration is held to: the optimiser stops on score
// changes of 1e-7, which leaves the optimum's location less sharp than its
// score, and sigma (a flat direction of the likelihood) least sharp.
const double kParameterTolerance = 1e-4;
const double kSigmaTolerance = 1e-3;
const double kScoreTolerance = 1e-4;

double reference(const std::string& key) {
  for (const ReferenceRecord& r : readReferenceFile("linear_calibration.txt"))
    if (r.key() == key) return r.number(1);
  ADD_FAILURE() << "no reference value " << key;
  return NAN;
}

// Measured 2 + 0.5 t, with the fixed noise e when noisy.
std::string linearTable(bool noisy) {
  const double e[] = {0, 0.1, -0.1, 0.05, 0, -0.05, 0.2, -0.2, 0.1, 0, -0.1};
  std::string text = "t Y M\n";
  char line[120];
  for (int t = 0; t <= 10; ++t) {
    std::snprintf(line, sizeof line, "%d %.17g 0\n", t, 2 + 0.5 * t + (noisy ? e[t] : 0.0));
    text += line;
  }
  return text;
}

// An error model whose score is a bowl around `centre` in the linear model's
// parameter a; after `threshold` scorings the bowl moves to `laterCentre` and
// rises by 1, as a score fed by something outside the model might.
class ShiftingMethod : public kOSEvaluatorMethod {
public:
  explicit ShiftingMethod(const double* parameter) : a(parameter) {}
  double evaluate(int, int) override {
    ++calls;
    const bool later = threshold >= 0 && calls > threshold;
    const double c = later ? laterCentre : centre;
    return (*a - c) * (*a - c) + (later ? 1.0 : 0.0);
  }
  const double* a;
  int calls = 0;
  int threshold = -1;
  double centre = 0.5, laterCentre = 0.6;
};

// The linear model, its store and table, and an evaluator configured as the
// layout does it.
struct LinearLayout {
  LinearLayout(const std::string& text, double a) {
    std::ofstream("table.txt") << text;
    table.reset(new kOSDataTable("table.txt"));
    table->setTField("t");
    linear.setModelId("lin");
    store.initParam("a", "", a);
    linear.bind(&store);
    initials.setDefaultValueForVariable(2.0, "y");
    std::vector<kOSLink> outputs(1);
    outputs[0].establish(&linear, "y", table->portForColumn("M"));
    solver.reset(new kOSSolver({}, outputs));
    evaluator.setDataTable(table.get());
    evaluator.setSolver(solver.get());
    evaluator.setParameters(&store);
    evaluator.setInitialValues(&initials);
  }
  // Compares M with Y through one error model: the factory's Normal model
  // with its settings, or the given one.
  void compare(std::multimap<std::string, std::string> settings, kOSEvaluatorMethod* method = nullptr) {
    kOSComparisonLink link(table.get(), "M", "Y");
    if (!method) method = createEvalMethod("Normal");
    method->setComparisonLink(link);
    method->setParameterStorage(&store);
    {
      StdoutCapture quiet;  // the settings messages are not calibration's
      method->setParams(settings);
    }
    evaluator.setComparisonLinks({link});
    evaluator.setEvaluatorMethods({method});
  }
  double value(const std::string& name, const std::string& id = "") { return store.valueForParam(name, id); }

  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
  kOSInitialValues initials;
  LinearTestModel linear;
  std::unique_ptr<kOSSolver> solver;
  kOSEvaluator evaluator;
};

class CalibrateTest : public TempDirTest {};

TEST_F(CalibrateTest, SimplexFindsTheReferenceOptimum) {
  struct Case {
    const char* what;
    bool noisy;
    bool sigmaDynamic;
    const char* a;
    const char* sigma;
    const char* score;
  };
  const Case cases[] = {
      {"noise-free data, sigma 0.1", false, false, "noisefree_a", nullptr, "noisefree_score"},
      {"noisy data, sigma calibrated", true, true, "noisy_a", "noisy_sigma", "noisy_score"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(kOSCalibrationProgress::fileName);
    LinearLayout layout(linearTable(c.noisy), 0.3);
    if (c.sigmaDynamic) layout.store.initParam("sigma", "M", 0.5);
    layout.compare({{"sigma", "0.1"}});
    layout.evaluator.setVerbose(false);

    StdoutCapture capture;
    layout.evaluator.calibrate();
    const std::vector<std::string> printed = lines(capture.release());

    EXPECT_TRUE(layout.evaluator.verbose);
    EXPECT_NEAR(layout.value("a"), reference(c.a), kParameterTolerance);
    if (c.sigma) {
      EXPECT_NEAR(layout.value("sigma", "M"), reference(c.sigma), kSigmaTolerance);
    }
    const double score = layout.evaluator.evaluate();
    EXPECT_NEAR(score, reference(c.score), kScoreTolerance);

    // One line and one record per round; the last holds the values left.
    const std::vector<ProgressRecord> records = readProgressRecords();
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(printed.size(), records.size() + 1);
    EXPECT_EQ(printed[0], "Nelder-Mead Simplex Optimization...");
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].creator, "simplex");
      EXPECT_EQ(records[k].iteration, static_cast<int>(k));
      EXPECT_EQ(printed[k + 1], "[" + format("%0.6g", records[k].eval) + "]");
      ASSERT_EQ(records[k].values.size(), c.sigmaDynamic ? 2u : 1u);
      EXPECT_EQ(records[k].values[0].first, "a");
      if (c.sigmaDynamic) {
        EXPECT_EQ(records[k].values[1].first, "sigma[M]");
      }
    }
    EXPECT_EQ(format("%g", records.back().values[0].second), format("%g", layout.value("a")));
    EXPECT_EQ(format("%g", records.back().eval), format("%g", score));
  }
}

// The swarm's best point is installed before the simplex starts; a second
// calibration appends its records after the first one's, counting from 0.
TEST_F(CalibrateTest, SwarmThenSimplexAndRecordsAccumulate) {
  FrozenClock clock(FrozenClock::kWhen);
  LinearLayout layout(linearTable(false), 1.7);
  layout.store.setLimitsForParam(kOSLimits{0.0, 2.0}, "a", "");
  layout.compare({{"sigma", "0.1"}});
  layout.evaluator.setParticleSwarmActive(true);
  layout.evaluator.setParticleSwarmSize(8);
  layout.evaluator.setParticleSwarmMaxRounds(12);
  layout.evaluator.setParticleSwarmIdleRounds(4);

  StdoutCapture capture;
  layout.evaluator.calibrate();
  const std::string output = capture.release();
  EXPECT_EQ(output.rfind("Particle Swarm Optimization...\nRunning particle swarm optimization test.\nPSO #0\t[", 0), 0u);
  const size_t ready = output.find("Ready\nNelder-Mead Simplex Optimization...\n[");
  ASSERT_NE(ready, std::string::npos);
  EXPECT_NEAR(layout.value("a"), reference("noisefree_a"), kParameterTolerance);

  const std::vector<ProgressRecord> first = readProgressRecords();
  size_t swarmRecords = 0;
  while (swarmRecords < first.size() && first[swarmRecords].creator == "particleswarm") ++swarmRecords;
  ASSERT_GT(swarmRecords, 0u);
  ASSERT_LT(swarmRecords, first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    const bool swarm = k < swarmRecords;
    EXPECT_EQ(first[k].creator, swarm ? "particleswarm" : "simplex");
    EXPECT_EQ(first[k].iteration, static_cast<int>(swarm ? k : k - swarmRecords));
  }
  // The simplex's first round starts from the swarm's best and only improves.
  EXPECT_LE(first[swarmRecords].eval, first[swarmRecords - 1].eval);

  layout.evaluator.setParticleSwarmActive(false);
  StdoutCapture again;
  layout.evaluator.calibrate();
  again.release();
  const std::vector<ProgressRecord> both = readProgressRecords();
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both[first.size()].creator, "simplex");
  EXPECT_EQ(both[first.size()].iteration, 0);
}

// Alone, the swarm leaves its best point installed, not the last particle it
// evaluated.
TEST_F(CalibrateTest, SwarmAloneInstallsItsBestPoint) {
  FrozenClock clock(FrozenClock::kWhen);
  LinearLayout layout(linearTable(false), 1.7);
  layout.compare({{"sigma", "0.1"}});
  layout.evaluator.setParticleSwarmActive(true);
  layout.evaluator.setParticleSwarmSize(6);
  layout.evaluator.setParticleSwarmMaxRounds(8);
  layout.evaluator.setNelderMeadActive(false);

  StdoutCapture capture;
  layout.evaluator.calibrate();
  const std::vector<std::string> printed = lines(capture.release());
  ASSERT_GE(printed.size(), 4u);
  EXPECT_EQ(printed.back(), "Ready");
  const std::string lastRound = printed[printed.size() - 2];
  // Bounds (0, 17) from the value 1.7 without limits.
  const double best = layout.value("a");
  EXPECT_GE(best, 0.0);
  EXPECT_LE(best, 17.0);
  const double score = layout.evaluator.evaluate();
  EXPECT_EQ(lastRound.substr(lastRound.find('\t')), "\t[" + format("%lf", score) + "]");
  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(format("%g", records.back().values[0].second), format("%g", best));
}

TEST_F(CalibrateTest, BothPhasesOffChangeNothingButVerbose) {
  LinearLayout layout(linearTable(false), 1.7);
  layout.compare({{"sigma", "0.1"}});
  layout.evaluator.setNelderMeadActive(false);
  layout.evaluator.setVerbose(false);
  StdoutCapture capture;
  layout.evaluator.calibrate();
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(layout.value("a"), 1.7);
  EXPECT_TRUE(layout.evaluator.verbose);
  EXPECT_FALSE(fileExists(kOSCalibrationProgress::fileName));
}

// A refused swarm leaves the values alone; "Ready" follows and the simplex
// starts from the values held before.
TEST_F(CalibrateTest, RefusedSwarmLeavesValuesForTheSimplex) {
  LinearLayout layout(linearTable(false), 1.7);
  layout.compare({{"sigma", "0.1"}});
  layout.evaluator.setParticleSwarmActive(true);
  layout.evaluator.setParticleSwarmSize(0);
  layout.evaluator.setNelderMeadMaxRounds(1);

  StdoutCapture capture;
  layout.evaluator.calibrate();
  const std::string output = capture.release();
  EXPECT_EQ(output.rfind("Particle Swarm Optimization...\n"
                         "Running particle swarm optimization test.\n"
                         "[Error]: Particle swarm needs at least one particle and one round.\n"
                         "Ready\n"
                         "Nelder-Mead Simplex Optimization...\n[",
                         0),
            0u);
  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].creator, "simplex");
  EXPECT_LT(std::fabs(layout.value("a") - 0.5), 1.2);  // moved from 1.7 towards 0.5
}

// A simplex that refuses its input (tolerance 0, or no parameter) reports it
// once and keeps the values; the swarm before it runs as usual.
TEST_F(CalibrateTest, RefusedSimplexKeepsValues) {
  {
    LinearLayout layout(linearTable(false), 1.7);
    layout.compare({{"sigma", "0.1"}});
    layout.evaluator.setNelderMeadTolerance(0.0);
    StdoutCapture capture;
    layout.evaluator.calibrate();
    EXPECT_EQ(capture.release(),
              "Nelder-Mead Simplex Optimization...\n"
              "[Error]: Nelder-Mead simplex refused its input (tolerance 0, 1 parameters); values kept.\n");
    EXPECT_EQ(layout.value("a"), 1.7);
    EXPECT_FALSE(fileExists(kOSCalibrationProgress::fileName));
    EXPECT_TRUE(layout.evaluator.verbose);

    layout.evaluator.setParticleSwarmActive(true);
    layout.evaluator.setParticleSwarmMaxRounds(3);
    StdoutCapture withSwarm;
    layout.evaluator.calibrate();
    const std::string output = withSwarm.release();
    EXPECT_NE(output.find("PSO #0\t["), std::string::npos);
    EXPECT_NE(output.find("Ready\nNelder-Mead Simplex Optimization...\n[Error]: Nelder-Mead simplex "
                          "refused its input (tolerance 0, 1 parameters); values kept.\n"),
              std::string::npos);
    for (const ProgressRecord& record : readProgressRecords()) EXPECT_EQ(record.creator, "particleswarm");
  }
  {
    LinearLayout layout(linearTable(false), 1.0);
    layout.store.clearAllParams();
    layout.compare({{"sigma", "0.1"}});
    StdoutCapture capture;
    layout.evaluator.calibrate();
    EXPECT_EQ(capture.release(),
              "Nelder-Mead Simplex Optimization...\n"
              "[Error]: Nelder-Mead simplex refused its input (tolerance 1e-07, 0 parameters); values kept.\n");
  }
}

// A parameter of value 0 without limits has the swarm bounds (0, 0): the swarm
// holds it at 0 without a NaN anywhere (a swarm of one particle shows where
// particle 0 was put), and the simplex then moves it with its step for a zero
// value.
TEST_F(CalibrateTest, ZeroValueWithoutLimitsGivesNoNaN) {
  FrozenClock clock(FrozenClock::kWhen);
  LinearLayout layout(linearTable(false), 0.0);
  layout.compare({{"sigma", "0.1"}});
  layout.evaluator.setParticleSwarmActive(true);
  layout.evaluator.setParticleSwarmSize(1);
  layout.evaluator.setParticleSwarmMaxRounds(4);

  StdoutCapture capture;
  layout.evaluator.calibrate();
  const std::string output = capture.release();
  EXPECT_EQ(output.find("nan"), std::string::npos);
  EXPECT_EQ(readFile(kOSCalibrationProgress::fileName).find("nan"), std::string::npos);
  for (const ProgressRecord& record : readProgressRecords())
    if (record.creator == "particleswarm") {
      EXPECT_EQ(record.values[0].second, 0.0);
    }
  EXPECT_NEAR(layout.value("a"), reference("noisefree_a"), kParameterTolerance);
}

// When a simplex round ends higher than the round before (here the score
// itself moves after the first round), the calibration keeps the earlier
// round's values.
TEST_F(CalibrateTest, WorseRoundLeavesEarlierValues) {
  // A first calibration of one round gives that round's point and its number
  // of scorings; the second lets the score move right after them.
  LinearLayout pilot(linearTable(false), 1.0);
  ShiftingMethod* pilotMethod = new ShiftingMethod(&pilot.linear.a);
  pilot.compare({}, pilotMethod);
  pilot.evaluator.setNelderMeadMaxRounds(1);
  {
    StdoutCapture quiet;
    pilot.evaluator.calibrate();
  }
  const double firstRound = pilot.value("a");
  std::remove(kOSCalibrationProgress::fileName);

  LinearLayout layout(linearTable(false), 1.0);
  ShiftingMethod* method = new ShiftingMethod(&layout.linear.a);
  method->threshold = pilotMethod->calls;
  layout.compare({}, method);
  StdoutCapture capture;
  layout.evaluator.calibrate();
  capture.release();

  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GT(records[1].eval, records[0].eval);
  EXPECT_NEAR(records[1].values[0].second, 0.6, 1e-3);  // the worse round is recorded
  EXPECT_EQ(layout.value("a"), firstRound);              // but not left installed
  EXPECT_NEAR(firstRound, 0.5, 1e-3);
}

// An error model that fails (the largest double) above a limit of the linear
// model's parameter a and is a bowl around 0.5 below it.
class FailingAboveMethod : public kOSEvaluatorMethod {
public:
  FailingAboveMethod(const double* parameter, double limit) : a(parameter), limit(limit) {}
  double evaluate(int, int) override { return *a > limit ? DBL_MAX : (*a - 0.5) * (*a - 0.5); }
  const double* a;
  double limit;
};

// A calibration none of whose trials could be scored says so once, whichever
// phases ran, and leaves the starting values, not a point that is no better;
// one trial that scores is enough to go on as usual.
TEST_F(CalibrateTest, CalibrationWithoutAnyScoredTrialKeepsTheStartingValues) {
  const std::string nothing =
      "[Error]: Calibration found no parameter set that could be evaluated; starting values kept.\n";
  struct Case {
    const char* what;
    bool swarm, simplex;
    double failAbove;
    bool foundNothing;
  };
  const double everywhere = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"swarm alone", true, false, everywhere, true},
      {"simplex alone", false, true, everywhere, true},
      {"swarm and simplex", true, true, everywhere, true},
      {"simplex, failing only far from the start", false, true, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrozenClock clock(FrozenClock::kWhen);
    LinearLayout layout(linearTable(false), 1.7);
    layout.compare({}, new FailingAboveMethod(&layout.linear.a, c.failAbove));
    layout.evaluator.setParticleSwarmActive(c.swarm);
    layout.evaluator.setParticleSwarmSize(4);
    layout.evaluator.setParticleSwarmMaxRounds(3);
    layout.evaluator.setNelderMeadActive(c.simplex);
    layout.evaluator.setNelderMeadMaxRounds(3);
    layout.evaluator.setVerbose(false);
    StdoutCapture capture;
    layout.evaluator.calibrate();
    const std::string output = capture.release();
    const size_t at = output.find(nothing);
    if (c.foundNothing) {
      // Once, as the last line, after the phases' own lines.
      EXPECT_EQ(at, output.size() - nothing.size()) << output;
      EXPECT_EQ(layout.value("a"), 1.7);
    } else {
      EXPECT_EQ(at, std::string::npos) << output;
      EXPECT_LT(std::fabs(layout.value("a") - 0.5), 0.1);
    }
    EXPECT_TRUE(layout.evaluator.verbose);
    std::remove(kOSCalibrationProgress::fileName);
  }
}

// The simplex member minimises the evaluator's score over the plain values.
TEST_F(CalibrateTest, NelderMeadMemberMinimisesTheScore) {
  LinearLayout layout(linearTable(false), 0.3);
  layout.compare({{"sigma", "0.1"}});
  double start = 0.3, step = 0.1, xmin = 0.0, ynewlo = 0.0;
  int icount = 0, numres = -1, ifault = -1;
  layout.evaluator.NelderMead(1, &start, &xmin, &ynewlo, 1e-10, &step, 10, 500, &icount, &numres,
                              &ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_GT(icount, 0);
  EXPECT_LE(icount, 500);
  EXPECT_NEAR(xmin, reference("noisefree_a"), kParameterTolerance);
  EXPECT_NEAR(ynewlo, reference("noisefree_score"), kScoreTolerance);

  // Refused input: nothing evaluated, nothing written.
  double untouched = -7.0;
  int count = -7;
  layout.evaluator.NelderMead(1, &start, &untouched, &untouched, 0.0, &step, 10, 500, &count, &count,
                              &ifault);
  EXPECT_EQ(ifault, 1);
  EXPECT_EQ(untouched, -7.0);
  EXPECT_EQ(count, -7);
}

TEST_F(CalibrateTest, SwarmRefusesWithoutEvaluatorStoreOrNames) {
  const std::string header = "Running particle swarm optimization test.\n";
  kOSBoundsList two;
  two.add(0, 1);
  two.add(0, 2);
  {
    StdoutCapture capture;
    EXPECT_TRUE(kOSParticleSwarmOptimize(nullptr, two, 5, 5, 2).empty());
    EXPECT_EQ(capture.release(), header + "[Error]: no evaluator specified for PSO optimization.\n");
  }
  {
    kOSEvaluator bare;
    StdoutCapture capture;
    EXPECT_TRUE(kOSParticleSwarmOptimize(&bare, two, 5, 5, 2).empty());
    EXPECT_EQ(capture.release(), header + "[Error]: Evaluator does not have parameters for PSO optimization.\n");
  }
  {
    LinearLayout layout(linearTable(false), 1.0);
    layout.compare({{"sigma", "0.1"}});
    StdoutCapture capture;
    EXPECT_TRUE(kOSParticleSwarmOptimize(&layout.evaluator, two, 5, 5, 2).empty());
    EXPECT_EQ(capture.release(),
              header + "[Error]: The count of parameter names does not match PSO bounds dimension.\n");
    EXPECT_EQ(layout.value("a"), 1.0);
  }
}

}  // namespace
