// The sequential calibrations on a layout loaded in this process (fixtures in
// SequentialFixtures.h): the windows that the flag column cuts, the rows each
// window is scored and written on, the columns added, the values the store
// keeps, and the partial-run fields put back afterwards. Window optima come
// from tests/reference/sequential_calibration.py.
#include "evaluation/kOSEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/kOSDataTable.h"
#include "evaluation/SequentialFixtures.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

using namespace sequentialfixtures;

// The simplex stops on score changes of 1e-7: the optimum's score is sharp,
// its location (sigma, a flat direction of the likelihood) less so.
const double kValueTolerance = 1e-3;
const double kScoreTolerance = 1e-5;

using Window = std::pair<int, int>;  // start row and last row, as printed

struct Optimum {
  double sigma;
  double score;
};

// The best sigma and score of the window whose scored rows are first..last.
Optimum reference(int first, int last) {
  for (const ReferenceRecord& r : readReferenceFile("sequential_calibration.txt")) {
    if (r.key() == "sigma" && r.number(1) == first && r.number(2) == last) return {r.number(3), r.number(4)};
  }
  ADD_FAILURE() << "no reference window " << first << ".." << last;
  return {NAN, NAN};
}

// The score of a window of n rows fitted exactly with sigma 0.1.
double exactFitScore(int rows) {
  for (const ReferenceRecord& r : readReferenceFile("sequential_calibration.txt")) {
    if (r.key() == "input" && r.number(1) == rows) return r.number(2);
  }
  ADD_FAILURE() << "no reference for " << rows << " rows";
  return NAN;
}

// The windows a procedure announced and the best score printed after each.
struct Printed {
  std::vector<Window> windows;
  std::vector<double> best;
};

Printed windowsIn(const std::string& output) {
  Printed printed;
  const std::string announce = "Optimizing between row #";
  const std::string best = "Best performace: ";
  for (size_t at = output.find(announce); at != std::string::npos; at = output.find(announce, at + 1)) {
    Window window{-1, -1};
    std::sscanf(output.c_str() + at + announce.size(), "%d and %d", &window.first, &window.second);
    printed.windows.push_back(window);
    // The announcement ends with a tab, not a line feed: the calibration's
    // own lines follow on the same line.
    EXPECT_EQ(output.compare(output.find("...", at), 4, "...\t"), 0) << output;
    const size_t score = output.find(best, at);
    printed.best.push_back(score == std::string::npos ? NAN
                                                      : std::strtod(output.c_str() + score + best.size(), nullptr));
  }
  return printed;
}

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

class SequentialCalibration : public TempDirTest {
protected:
  // Once: a loaded plug-in must not be replaced under the process.
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
  }

  void load(const std::string& flags, const std::string& layoutText) {
    writeFile("data.txt", data(flags));
    writeFile("layout.xml", layoutText);
    StdoutCapture quiet;
    layout_.reset();  // a case before this one
    layout_.reset(new kOSModelLayout("layout.xml"));
    ASSERT_EQ(layout_->validity(), 2);
  }

  void TearDown() override {
    {
      StdoutCapture quiet;
      layout_.reset();
    }
    TempDirTest::TearDown();
  }

  // Each keeps in carriedOut_ whether the procedure reported success.
  std::string calibrateParameters(const std::string& flag) {
    StdoutCapture capture;
    carriedOut_ = evaluator()->sequentialCalibrateParameters(flag, layout_->columnsInUse());
    return capture.release();
  }

  std::string adjustInputs(const std::string& input, kOSRandomGenerator* prior = nullptr) {
    StdoutCapture capture;
    carriedOut_ = evaluator()->sequentialCalibrateInputs("F", input, prior);
    return capture.release();
  }

  kOSEvaluator* evaluator() { return layout_->evaluator(); }
  kOSParameterManager* store() { return layout_->parameters(); }
  double column(const std::string& name, int row) { return layout_->dataTable()->valueForColumn(name, row); }

  std::unique_ptr<kOSModelLayout> layout_;
  bool carriedOut_ = false;
};

// ---- parameters, window by window --------------------------------------------

TEST_F(SequentialCalibration, EachWindowIsFittedOnTheRowsItSteps) {
  struct Case {
    const char* flags;  // "": no flag column
    std::vector<Window> windows;
  };
  const Case cases[] = {
      {"0 0 0 1 1 0 0 2 2", {{0, 2}, {2, 6}, {6, 8}}},
      // Row 0 alone steps no row and is passed over; the next window starts
      // its run from row 0.
      {"0 1 1 0 0 2 2 2 2", {{0, 4}, {4, 8}}},
      // The last row alone is a window of its own, and it is scored.
      {"0 0 0 1 1 0 0 0 3", {{0, 2}, {2, 7}, {7, 8}}},
      // Only a flag leaving exactly 0 starts an event, not one from 1 to 2.
      {"0 0 1 1 2 2 0 3 3", {{0, 1}, {1, 6}, {6, 8}}},
      // NaN is not 0: it starts an event, and none starts after it.
      {"0 0 0 nan 0 0 0 0 0", {{0, 2}, {2, 8}}},
      {"", {{0, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flags \"") + c.flags + "\"");
    load(c.flags, parameterLayout());
    const std::string output = calibrateParameters("F");
    // Without the flag column the table is one window: no failure.
    EXPECT_TRUE(carriedOut_);

    const std::string missing = *c.flags ? "" : "[Error]: There is no data column with name: F\n";
    EXPECT_EQ(output.rfind(missing + "*** Sequential parameter calibration procedure ***\n", 0), 0u)
        << output;
    const Printed printed = windowsIn(output);
    ASSERT_EQ(printed.windows, c.windows) << output;

    // Row 0 is no window's: it keeps the starting value.
    EXPECT_EQ(column("sigma", 0), 1.0);
    EXPECT_EQ(column("Evaluation", 0), 0.0);
    for (size_t w = 0; w < c.windows.size(); ++w) {
      const Optimum best = reference(c.windows[w].first + 1, c.windows[w].second);
      expectRelative(printed.best[w], best.score, kScoreTolerance, "printed best");
      for (int row = c.windows[w].first + 1; row <= c.windows[w].second; ++row) {
        const std::string at = "row " + std::to_string(row);
        expectRelative(column("sigma", row), best.sigma, kValueTolerance, "sigma " + at);
        expectRelative(column("Evaluation", row), best.score, kScoreTolerance, "Evaluation " + at);
      }
    }
  }
}

TEST_F(SequentialCalibration, ASecondRunWarnsAboutItsColumnsAndStartsFromTheValuesLeft) {
  load("0 0 0 1 1 0 0 2 2", parameterLayout());
  calibrateParameters("F");
  // The last window's best value stays in the store.
  const Optimum last = reference(7, 8);
  const double left = store()->valueForParam("sigma");
  expectRelative(left, last.sigma, kValueTolerance, "stored sigma");

  const std::string output = calibrateParameters("F");
  EXPECT_EQ(output.rfind("[Warning]: Column sigma already exists.\n"
                         "[Warning]: Column Evaluation already exists.\n"
                         "*** Sequential parameter calibration procedure ***\n",
                         0),
            0u)
      << output;
  EXPECT_EQ(layout_->dataTable()->getAllIndexes().size(), 9u);  // t F A Y IN M S sigma Evaluation
  // Every row is written again: row 0 with the new starting value.
  EXPECT_EQ(column("sigma", 0), left);
  expectRelative(column("sigma", 1), reference(1, 2).sigma, kValueTolerance, "sigma row 1");
  expectRelative(column("Evaluation", 8), last.score, kScoreTolerance, "Evaluation row 8");
}

TEST_F(SequentialCalibration, WithoutPlainParametersOnlyTheEvaluationColumnIsAdded) {
  load("0 0 0 1 1 0 0 2 2", layout("A", "0.5", ""));
  const std::string output = calibrateParameters("F");
  // Each window is refused by the simplex and keeps its values; the score is
  // still printed, but no column shows it.
  EXPECT_EQ(windowsIn(output).windows, (std::vector<Window>{{0, 2}, {2, 6}, {6, 8}})) << output;
  const std::string refused =
      "[Error]: Nelder-Mead simplex refused its input (tolerance 1e-07, 0 parameters); values kept.\n";
  size_t refusals = 0;
  for (size_t at = output.find(refused); at != std::string::npos; at = output.find(refused, at + 1)) ++refusals;
  EXPECT_EQ(refusals, 3u) << output;
  EXPECT_EQ(layout_->dataTable()->getAllIndexes().size(), 8u);
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(column("Evaluation", row), 0.0) << row;
}

// A parameter's values stored over a column that the procedure or the runs
// read or write would feed back into the fit (the windows would fit the
// parameter's own values, or merge), or stop every later run (the times).
// Such a layout is refused before anything changes, with one line that says
// what the column is for.
TEST_F(SequentialCalibration, AParameterStoredOverAColumnTheRunUsesIsRefused) {
  struct Case {
    const char* parameter;
    const char* use;
  };
  const Case cases[] = {
      {"t", "holds the times"},
      {"F", "marks the windows"},
      {"Evaluation", "holds the windows' scores"},
      {"Y", "a comparison reads"},
      {"M", "a comparison reads"},
      {"A", "a connection reads"},
      {"S", "a connection writes"},
      {"FA", "a filter reads"},
      {"FB", "a filter writes"},
      {"SI", "a series link fills"},
      {"SO", "a series link saves"},
      {"IN", "an error model reads as its driver"},
  };
  // The fixture's layout with a filter, two series links and a second
  // comparison whose error model reads IN as its driver.
  std::string uses = layout("A", "", "");
  uses.replace(uses.find("    <column>M</column>\n"), 0,
               "    <column>FA</column>\n    <column>FB</column>\n    <column>Z</column>\n"
               "    <column srcseries=\"in.txt\">SI</column>\n"
               "    <column destseries=\"out.txt\">SO</column>\n");
  uses.replace(uses.find("</layout>"), 0,
               "  <evaluation method=\"IDAR\">\n"
               "    <compare modelled=\"M\" measured=\"Z\"><settings><driver>IN</driver></settings>"
               "</compare>\n"
               "  </evaluation>\n"
               "  <filters>\n"
               "    <filter sourcedata=\"FA\" destdata=\"FB\" function=\"sum\" length=\"2\" center=\"0\"/>\n"
               "  </filters>\n");
  writeFile("in.txt", "1 2 3\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    std::string text = uses;
    text.replace(text.find("  </parameters>"), 0,
                 "    <parameter name=\"sigma\" value=\"1\"/>\n"
                 "    <parameter name=\"" + std::string(c.parameter) + "\" value=\"0.5\"/>\n");
    load("0 0 0 1 1 0 0 2 2", text);
    kOSDataTable& table = *layout_->dataTable();
    // No values for a column that does not exist (Evaluation).
    auto valuesOf = [&table](const std::string& name) {
      const std::vector<double>* values = table.vectorForColumn(name);
      return values != nullptr ? *values : std::vector<double>();
    };
    const std::vector<double> before = valuesOf(c.parameter);
    const size_t columns = table.getAllIndexes().size();

    EXPECT_EQ(calibrateParameters("F"), "[Error]: Parameter " + std::string(c.parameter) +
                                            " would be stored in the column " + c.parameter + ", which " +
                                            c.use + "; no window is calibrated.\n");
    EXPECT_FALSE(carriedOut_);
    EXPECT_EQ(table.getAllIndexes().size(), columns);
    EXPECT_EQ(valuesOf(c.parameter), before);
    EXPECT_FALSE(fileExists(kOSEvaluator::kTemporaryResults));
    EXPECT_EQ(store()->valueForParam(c.parameter), 0.5);
  }
}

// ---- inputs, window by window ---------------------------------------------------

TEST_F(SequentialCalibration, InputAdjustmentFitsEveryRowItSteps) {
  load("0 0 0 1 1 0 0 2 2", inputLayout());
  const std::string output = adjustInputs("IN");
  EXPECT_TRUE(carriedOut_);
  EXPECT_EQ(output.rfind("*** Sequential input adjustment procedure ***\n", 0), 0u) << output;
  const Printed printed = windowsIn(output);
  ASSERT_EQ(printed.windows, (std::vector<Window>{{0, 2}, {2, 6}, {6, 8}})) << output;

  // R<k> drives the step into row start + k, so every stepped row is fitted,
  // the window's last row included, and the row the run starts from is not
  // touched.
  EXPECT_EQ(column("IN", 0), kInputStart);
  for (int row = 1; row < kRows; ++row) {
    expectRelative(column("IN", row), kY[row], kValueTolerance, "IN row " + std::to_string(row));
  }
  for (size_t w = 0; w < printed.windows.size(); ++w) {
    const double best = exactFitScore(printed.windows[w].second - printed.windows[w].first);
    expectRelative(printed.best[w], best, kScoreTolerance, "printed best");
    for (int row = printed.windows[w].first + 1; row <= printed.windows[w].second; ++row) {
      expectRelative(column("Evaluation", row), best, kScoreTolerance, "Evaluation row " + std::to_string(row));
    }
  }
  EXPECT_EQ(column("Evaluation", 0), 0.0);

  // The store holds the last window's parameters alone, at their best values,
  // with their limits; the layout's own parameter is gone.
  EXPECT_EQ(store()->namesForPlainValues(), (std::vector<std::string>{"R1", "R2"}));
  expectRelative(store()->valueForParam("R1"), kY[7], kValueTolerance, "R1");
  expectRelative(store()->valueForParam("R2"), kY[8], kValueTolerance, "R2");
  for (const char* name : {"R1", "R2"}) {
    EXPECT_EQ(store()->limitsForParam(name).min, 0.0) << name;
    EXPECT_EQ(store()->limitsForParam(name).max, 200.0) << name;
  }
  EXPECT_FALSE(store()->hasValueForParam("a"));
  EXPECT_EQ(store()->logLikelihood(false), 0.0);  // no prior given

  // A prior given is every parameter's prior.
  adjustInputs("IN", layout_->distributionForName("flat"));
  EXPECT_NEAR(store()->logLikelihood(false), 2 * std::log(0.1), 1e-12);
}

TEST_F(SequentialCalibration, AnInputColumnThatIsNotAdjustedLeavesTheWindowsToRunOn) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"NOSUCH", "[Error]: There is no data column with name: NOSUCH\n"},
      // Adjusted times would stop every later run of the process.
      {"t", "[Error]: The time column t is not adjusted as an input.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    load("0 0 0 1 1 0 0 2 2", inputLayout());
    const std::string output = adjustInputs(c.input);
    // The request is not carried out, though its windows run.
    EXPECT_FALSE(carriedOut_);
    EXPECT_EQ(output.rfind(std::string(c.message) + "*** Sequential input adjustment procedure ***\n", 0), 0u)
        << output;
    const Printed printed = windowsIn(output);
    ASSERT_EQ(printed.windows, (std::vector<Window>{{0, 2}, {2, 6}, {6, 8}})) << output;
    for (int row = 0; row < kRows; ++row) {
      EXPECT_EQ(column("IN", row), kInputStart) << row;
      EXPECT_EQ(column("t", row), row) << row;
    }
    // The parameters reach nothing: each window scores M = IN = 7 against Y.
    for (size_t w = 0; w < printed.windows.size(); ++w) {
      double score = 0.0;
      for (int row = printed.windows[w].first + 1; row <= printed.windows[w].second; ++row) {
        const double r = (kInputStart - kY[row]) / 0.1;
        score += 0.5 * std::log(2 * M_PI * 0.01) + 0.5 * r * r;
      }
      expectRelative(printed.best[w], score, kScoreTolerance, "printed best");
      for (int row = printed.windows[w].first + 1; row <= printed.windows[w].second; ++row) {
        expectRelative(column("Evaluation", row), score, 1e-12, "Evaluation row " + std::to_string(row));
      }
    }
  }
}

// ---- what stays afterwards ---------------------------------------------------------

TEST_F(SequentialCalibration, PartialRunFieldsAreResetOnEveryWayOut) {
  struct Case {
    const char* name;
    std::string layout;
    void (*run)(kOSEvaluator*);
  };
  const Case cases[] = {
      {"SEQ_CAL", parameterLayout(), [](kOSEvaluator* e) { e->sequentialCalibrateParameters("F", {}); }},
      {"SEQ_CAL without flags", parameterLayout(),
       [](kOSEvaluator* e) { e->sequentialCalibrateParameters("NOSUCH", {}); }},
      {"SEQ_INP", inputLayout(), [](kOSEvaluator* e) { e->sequentialCalibrateInputs("F", "IN", nullptr); }},
      {"SEQ_INP without input", inputLayout(),
       [](kOSEvaluator* e) { e->sequentialCalibrateInputs("F", "NOSUCH", nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load("0 0 0 1 1 0 0 2 2", c.layout);
    double cell = 0.0;
    evaluator()->inputCell = &cell;
    {
      StdoutCapture quiet;
      c.run(evaluator());
    }
    EXPECT_EQ(evaluator()->startRow, -1);
    EXPECT_EQ(evaluator()->endRow, -1);
    EXPECT_EQ(evaluator()->inputCell, nullptr);
    // The models' state after the last window's best run: m1's y' = 1 from
    // y(0) = 0 at t = 8.
    ASSERT_EQ(evaluator()->savedModelState.count("m1"), 1u);
    EXPECT_NEAR(evaluator()->savedModelState.at("m1").at("y"), 8.0, 1e-9);
  }

  // An evaluator without its parts does nothing but say so.
  kOSEvaluator bare;
  double cell = 0.0;
  for (int procedure = 0; procedure < 2; ++procedure) {
    bare.startRow = 3;
    bare.endRow = 5;
    bare.inputCell = &cell;
    StdoutCapture capture;
    if (procedure == 0) {
      bare.sequentialCalibrateParameters("F", {});
    } else {
      bare.sequentialCalibrateInputs("F", "IN", nullptr);
    }
    EXPECT_EQ(capture.release(), "[Error]: Evaluator was misconfigured.\n");
    EXPECT_EQ(bare.startRow, -1);
    EXPECT_EQ(bare.endRow, -1);
    EXPECT_EQ(bare.inputCell, nullptr);
  }
}

}  // namespace
