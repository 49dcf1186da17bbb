// The shipped example (examples/) run by the real program with the shipped
// plug-ins: every layout loads without a problem and runs, and the scores and
// calibrated values are the ones the README quotes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "layout/kOSModelLayout.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

namespace fs = std::filesystem;

class ShippedExampleTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const fs::path examples = fs::path(LR_SOURCE_DIR) / "examples";
    for (const char* file : {"oecd_308_A.xml", "oecd_308_B.xml", "oecd_308_C.xml",
                             "oecd_308_data.txt", "start_parameters.txt"})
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

}  // namespace
