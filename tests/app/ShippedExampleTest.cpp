// The shipped example (examples/) run by the real program with the shipped
// plug-ins: every layout loads without a problem and runs, and the scores and
// calibrated values are the ones the README quotes, the sequential
// calibration of the cooled study's windows included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/SequentialFixtures.h"
#include "layout/kOSModelLayout.h"
#include "support/ProgramRun.h"
#include "support/ReferenceData.h"
#include "support/TempDirTest.h"

namespace {

namespace fs = std::filesystem;

class ShippedExampleTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const fs::path examples = fs::path(LR_SOURCE_DIR) / "examples";
    for (const char* file :
         {"oecd_308_A.xml", "oecd_308_B.xml", "oecd_308_C.xml", "oecd_308_data.txt",
          "start_parameters.txt", "oecd_308_cooled.xml", "oecd_308_cooled_data.txt"})
      fs::copy_file(examples / file, file);
    installPlugins({"sediment_a", "sediment_b", "sediment_c"});
    fs::create_directories("results");
  }
};

// The lines of a colon-form parameter file, by name.
std::map<std::string, double> readParameters(const std::string& text) {
  std::map<std::string, double> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon != std::string::npos)
      values[line.substr(0, colon)] = std::strtod(line.c_str() + colon + 1, nullptr);
  }
  return values;
}

// True when value, rounded to the decimals of quoted (as the README writes
// it), reads as quoted.
bool readsAs(double value, const std::string& quoted) {
  const size_t point = quoted.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(quoted.size() - point - 1);
  const double halfUnit = 0.5 * std::pow(10.0, -decimals);
  return std::fabs(value - std::strtod(quoted.c_str(), nullptr)) <= halfUnit * (1.0 + 1e-9);
}

TEST_F(ShippedExampleTest, EveryLayoutLoadsCleanlyRunsAndScores) {
  const struct {
    const char* layout;
    const char* score;  // EVAL's reply at the layout's own values
  } cases[] = {
      {"oecd_308_A.xml", "Result: EVAL returned 86.5102\n"},
      {"oecd_308_B.xml", "Result: EVAL returned 92.3256\n"},
      {"oecd_308_C.xml", "Result: EVAL returned 130.76\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    ProgramResult run = runLayoutrunner({c.layout, "RUN", "results/run.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Result: RUN completed.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[Error]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[Warning]"), std::string::npos) << run.output;

    // The measured columns, then the simulated ones; a header and 15 days.
    const std::string table = readFile("results/run.txt");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "time\tPw_obs\tMw_obs\tPs_obs\tMs_obs\tPw_sim\tMw_sim\tPs_sim\tMs_sim\tCO2_sim"
              "\tNER_sim");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 16);

    ProgramResult eval = runLayoutrunner({c.layout, "EVAL"});
    EXPECT_NE(eval.output.find(c.score), std::string::npos) << eval.output;
  }
}

TEST_F(ShippedExampleTest, CalibrationFromTheStartingValuesFindsTheQuotedFit) {
  ProgramResult cal =
      runLayoutrunner({"oecd_308_A.xml", "CAL", "start_parameters.txt", "results/cal.txt"});
  EXPECT_NE(cal.output.find("Result: CAL completed.\n"), std::string::npos) << cal.output;

  // The values the README quotes, to the digits it shows.
  const std::map<std::string, double> quoted = {
      {"kwpm", 0.0501}, {"kspm", 0.0311},  {"kwmc", 0.0422},
      {"ksmc", 0.0246}, {"D_p", 0.00498}, {"D_m", 0.00538},
  };
  const std::map<std::string, double> found = readParameters(readFile("results/cal.txt"));
  ASSERT_EQ(found.size(), quoted.size());
  for (const auto& [name, value] : quoted) {
    ASSERT_EQ(found.count(name), 1u) << name;
    // Three significant digits, as quoted.
    EXPECT_NEAR(found.at(name), value, 0.0051 * value) << name;
  }

  ProgramResult eval = runLayoutrunner({"oecd_308_A.xml", "EVAL", "results/cal.txt"});
  EXPECT_NE(eval.output.find("Result: EVAL returned 81.9269\n"), std::string::npos)
      << eval.output;
}

// A calibrated parameter file holds every digit: loaded again, it scores
// exactly as the calibration ended, not six digits' worth of it.
TEST_F(ShippedExampleTest, CalibratedFileScoresAsTheCalibrationEnded) {
  kOSModelLayout layout("oecd_308_A.xml");
  ASSERT_EQ(layout.validity(), 2);
  layout.loadParameters("start_parameters.txt", false);
  layout.calibrate();
  const double calibrated = layout.evaluate();
  layout.saveParameters("results/cal.txt", false);

  layout.loadParameters("start_parameters.txt", false);
  ASSERT_GT(std::fabs(layout.evaluate() - calibrated), 1.0);
  layout.loadParameters("results/cal.txt", false);
  EXPECT_NEAR(layout.evaluate(), calibrated, 1e-12 * std::fabs(calibrated));
}

// From rates far too small the parent stays in the water: its late
// measurements, censored at the limit of quantification, lie some 60
// standard deviations below the simulation. Their log normal tail stays
// finite, so the calibration sees a slope and moves.
TEST_F(ShippedExampleTest, CalibrationFromTinyRatesFindsAFiniteBetterScore) {
  writeFile("tiny.txt", "kwpm: 1e-8\nkspm: 1e-8\nkwmc: 1e-8\nksmc: 1e-8\nD_p: 1e-8\nD_m: 1e-8\n");
  kOSModelLayout layout("oecd_308_A.xml");
  ASSERT_EQ(layout.validity(), 2);
  layout.loadParameters("tiny.txt", false);
  const double start = layout.evaluate();
  ASSERT_TRUE(std::isfinite(start));
  ASSERT_LT(start, DBL_MAX);
  layout.calibrate();
  const double calibrated = layout.evaluate();
  EXPECT_LT(calibrated, start);
  EXPECT_LT(calibrated, DBL_MAX);
}

// The README's SEQ_CAL on the cooled study: two windows split where the data
// cool (days 0-30 and 30-100), each fitting the four rates from the layout's
// values. The program's optima agree with those that SciPy finds for the same
// windows (tests/reference/cooled_sequential.py), and the README quotes them.
TEST_F(ShippedExampleTest, SequentialCalibrationOfTheCooledStudyFindsTheQuotedWindowFits) {
  ProgramResult run =
      runLayoutrunner({"oecd_308_cooled.xml", "SEQ_CAL", "cooled", "results/seq_cal.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Result: SEQ_CAL completed.\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[Error]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[Warning]"), std::string::npos) << run.output;

  const std::vector<std::string> names = {"kwpm", "kspm", "kwmc", "ksmc"};
  const struct {
    int start;                        // the window's start row and last row,
    int last;                         // as the console says them
    const char* line;                 // the window's first console line
    const char* best;                 // and its last
    std::vector<std::string> quoted;  // the README's kwpm, kspm, kwmc, ksmc
    const char* score;                // and Evaluation
  } windows[] = {
      {0, 9, "Optimizing between row #0 and 9...", "Best performace: 65.6239\n",
       {"0.0495", "0.0332", "0.0443", "0.0140"}, "65.6239"},
      {9, 17, "Optimizing between row #9 and 17...", "Best performace: 64.3121\n",
       {"0.0265", "0.0132", "0.0206", "0.00916"}, "64.3121"},
  };
  const std::vector<ReferenceRecord> reference = readReferenceFile("cooled_sequential.txt");
  ASSERT_EQ(reference.size(), 2u);

  // The data's columns, the simulated ones, then those SEQ_CAL adds.
  const sequentialfixtures::Table table = sequentialfixtures::readTable("results/seq_cal.txt");
  ASSERT_EQ(table.names,
            (std::vector<std::string>{"time", "cooled", "Pw_obs", "Mw_obs", "Ps_obs", "Ms_obs",
                                      "Pw_sim", "Mw_sim", "Ps_sim", "Ms_sim", "CO2_sim", "NER_sim",
                                      "kwpm", "kspm", "kwmc", "ksmc", "Evaluation"}));
  ASSERT_EQ(table.rows.size(), 18u);
  // Row 0, the starting point of the first window, keeps the starting values
  // and no score.
  const double starting[] = {0.05, 0.03, 0.04, 0.02};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(table.at(names[i], 0), starting[i]);
  EXPECT_EQ(table.at("Evaluation", 0), 0.0);
  EXPECT_EQ(table.at("time", 9), 30.0);

  size_t consoleAt = 0;
  for (size_t w = 0; w < 2; ++w) {
    const auto& window = windows[w];
    SCOPED_TRACE(window.line);
    const size_t line = run.output.find(window.line, consoleAt);
    ASSERT_NE(line, std::string::npos) << run.output;
    consoleAt = run.output.find(window.best, line);
    ASSERT_NE(consoleAt, std::string::npos) << run.output;

    const std::vector<double> optimum = reference[w].numbers(3);
    ASSERT_EQ(reference[w].number(1), window.start);
    ASSERT_EQ(reference[w].number(2), window.last);
    ASSERT_EQ(optimum.size(), names.size() + 1);
    // Every row the window simulates holds its best values and score.
    std::vector<std::string> columns = names;
    columns.push_back("Evaluation");
    for (int row = window.start + 1; row < window.last; ++row) {
      for (const std::string& column : columns)
        EXPECT_EQ(table.at(column, row), table.at(column, window.last)) << column << " row " << row;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      const double value = table.at(columns[i], window.last);
      const std::string quoted = i < names.size() ? window.quoted[i] : window.score;
      EXPECT_TRUE(readsAs(value, quoted)) << columns[i] << ": " << value;
      // The scores agree more closely than the values: near the optimum the
      // score hardly changes.
      const double tolerance = i < names.size() ? 1e-3 : 1e-5;
      EXPECT_NEAR(value, optimum[i], tolerance * optimum[i]) << columns[i];
    }
  }
}

}  // namespace
