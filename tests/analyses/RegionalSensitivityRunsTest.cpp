// SENS_REG on a layout loaded in this process: its indices on the decay
// against closed forms, the progress line with failed runs, held
// parameters, and the refusals before anything runs. The draws are seeded
// through the analysis's test seam, so every run of these tests draws the
// same values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SensitivityFixture.h"
#include "data/kOSDataTable.h"
#include "kernel/kOSParameterManager.h"

namespace {

using RegionalSensitivity = SensitivityTest;

// The rows of the report's functions table: time, VAR, one index per
// parameter.
std::vector<std::vector<double>> functionRows(const std::string& report) {
  std::vector<std::vector<double>> rows;
  const std::string heading = "Regional sensitivity functions:\n";
  const std::string::size_type at = report.find(heading);
  if (at == std::string::npos) return rows;
  std::istringstream lines(report.substr(at + heading.size()));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// Pw = Pw(0)·exp(-kwpm·t) with log-normal Pw(0) and kwpm of 20% coefficient
// of variation. Fixed seeds make these checks deterministic. The bounds
// leave room for the scatter of the estimates at 500 draws: over 200 further
// seeds the worst VAR was 29% off, the worst index 0.11 off the closed form,
// and kwpm alone stayed within [0.94, 1.01].
TEST_F(RegionalSensitivity, IndicesOfTheDecayAgreeWithTheClosedForm) {
  struct Case {
    std::string store;
    std::string initials;
    std::vector<double> variance;              // VAR at t = 1, 2, 4
    std::vector<std::vector<double>> indices;  // per row, per parameter; empty: kwpm alone
  };
  const Case cases[] = {
      // kwpm alone explains everything (the estimate lies a little below 1).
      {"    <parameter name=\"kwpm\" value=\"0.3\"/>\n",
       "  <initials><initial variable=\"Pw\" value=\"100\" model=\"m1\"/></initials>\n",
       {19.164, 41.280, 49.442},
       {}},
      {"    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
       "    <parameter name=\"kwpm\" value=\"0.3\"/>\n",
       "",
       {240.238, 165.115, 89.757},
       {{0.957621, 0.282439}, {0.860228, 0.500008}, {0.653549, 0.742186}}},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(c.store + " seed " + std::to_string(seed));
      kOSRegionalSensitivity::fixSeed(seed);
      Layout l;
      l.store = c.store;
      l.sections = c.initials;
      load(l);
      regional(0.2, "Pw", "r.txt", 500);
      const std::vector<std::vector<double>> rows = functionRows(readFile("r.txt"));
      ASSERT_EQ(rows.size(), 4u);
      const size_t width = c.indices.empty() ? 3 : 4;
      // Row 0 is never simulated: nothing varies there.
      EXPECT_EQ(rows[0], std::vector<double>(width, 0.0));
      for (size_t r = 1; r < 4; ++r) {
        ASSERT_EQ(rows[r].size(), width);
        EXPECT_NEAR(rows[r][1], c.variance[r - 1], 0.5 * c.variance[r - 1]) << "row " << r;
        if (c.indices.empty()) {
          EXPECT_GE(rows[r][2], 0.85) << "row " << r;
          EXPECT_LE(rows[r][2], 1.05) << "row " << r;
        } else {
          EXPECT_NEAR(rows[r][2], c.indices[r - 1][0], 0.2) << "row " << r;
          EXPECT_NEAR(rows[r][3], c.indices[r - 1][1], 0.2) << "row " << r;
        }
      }
    }
  }
}

TEST_F(RegionalSensitivity, FailedRunsLoseTheirDrawSetAndShowAsDashes) {
  // theta drawn at 1 or above fails the model's check: about a quarter of
  // the runs.
  kOSRegionalSensitivity::fixSeed(7);
  Layout l;
  l.store = std::string(sensitivityfixture::kStore) + "    <parameter name=\"theta\" value=\"0.9\"/>\n";
  load(l);
  regional(0.2, "Pw", "r.txt", 40);

  const std::string opening = "Diagnosing models...\nPassed\nMaking random simulations...";
  ASSERT_EQ(printed.compare(0, opening.size(), opening), 0) << printed;
  const std::string::size_type end = printed.find("\nReady\n");
  ASSERT_NE(end, std::string::npos) << printed;
  std::istringstream items(printed.substr(opening.size(), end - opening.size()));
  std::string item;
  int ordinal = 0, failed = 0;
  while (items >> item) {
    ++ordinal;
    const std::string number = std::to_string(ordinal);
    if (item[0] == '-') {
      EXPECT_EQ(item, std::string(number.size(), '-')) << "run " << ordinal;
      ++failed;
    } else {
      EXPECT_EQ(item, number);
    }
  }
  EXPECT_EQ(ordinal, 40);
  ASSERT_GT(failed, 0);  // seed 7 gives failures, so the line below is there
  ASSERT_LT(failed, 40);
  EXPECT_EQ(printed.substr(end),
            "\nReady\n" + std::to_string(failed) +
                " numerically unstable solutions were omitted (~" +
                std::to_string(failed * 100 / 40) +
                "%).\n"
                "Analysing variance...\tReady.\n");
  // Every item went out on its own, separated by one blank.
  EXPECT_EQ(printed.find("  "), std::string::npos);
  EXPECT_EQ(functionRows(readFile("r.txt")).size(), 4u);
}

TEST_F(RegionalSensitivity, AParameterThatIsNotPositiveIsHeld) {
  // Zwc -1 fails every run: nothing is left to analyse, and the report
  // holds zeros.
  kOSRegionalSensitivity::fixSeed(1);
  Layout l;
  l.store = std::string(sensitivityfixture::kStore) + "    <parameter name=\"Zwc\" value=\"-1\"/>\n";
  load(l);
  regional(0.2, "Pw", "r.txt", 3);
  const std::string tail =
      "[Warning]: Parameter Zwc is not positive; it is held at -1 in the regional sensitivity "
      "analysis.\n"
      "Making random simulations... - - -\n"
      "Ready\n"
      "3 numerically unstable solutions were omitted (~100%).\n"
      "Analysing variance...\tReady.\n";
  ASSERT_GE(printed.size(), tail.size());
  EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
  EXPECT_EQ(readFile("r.txt"),
            "VARIANCE-BASED REGIONAL SENSITIVITY TEST for Pw\n"
            "Parameter sampling distribution: lognormal with 20% stdev\n"
            "\n"
            "Sensitivity ranks:\n"
            "Pw@0[m1]\t0.000000\n"
            "kwpm\t0.000000\n"
            "dummy\t0.000000\n"
            "Zwc\t0.000000\n"
            "\n"
            "Correlation matrix between sensitivity functions:\n"
            "\tPw@0[m1]\tkwpm\tdummy\tZwc\n"
            "Pw@0[m1]\t1.000000\t0.000000\t0.000000\t0.000000\n"
            "kwpm\t0.000000\t1.000000\t0.000000\t0.000000\n"
            "dummy\t0.000000\t0.000000\t1.000000\t0.000000\n"
            "Zwc\t0.000000\t0.000000\t0.000000\t1.000000\n"
            "\n"
            "Regional sensitivity functions:\n"
            "time\tVAR\tPw@0[m1]\tkwpm\tdummy\tZwc\n"
            "0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
            "1.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
            "2.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
            "4.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n");
  EXPECT_EQ(layout->parameters()->plainValues(), (std::vector<double>{100, 0.3, 1, -1}));
}

TEST_F(RegionalSensitivity, RefusesBeforeAnyRunWhatItCannotAnalyse) {
  // With 40 more parameters the draws of the largest sample take some 2 TB:
  // more than any machine's memory, which grants such a request and kills
  // the process once the draws fill it.
  std::string manyParameters = sensitivityfixture::kStore;
  for (int i = 0; i < 40; ++i) {
    manyParameters += "    <parameter name=\"d" + std::to_string(i) + "\" value=\"1\"/>\n";
  }
  struct Case {
    std::string target;
    std::vector<std::string> addedColumns;
    std::string store;
    int sampleSize;
    std::string message;
  };
  const Case cases[] = {
      {"nosuch", {}, sensitivityfixture::kStore, 5,
       "[Error]: Regional sensitivity analysis failed: column nosuch does not exist.\n"},
      // The missing target is named first.
      {"nosuch", {"nosuch base"}, sensitivityfixture::kStore, 5,
       "[Error]: Regional sensitivity analysis failed: column nosuch does not exist.\n"},
      {"Pw", {"Pw base"}, sensitivityfixture::kStore, 5,
       "[Error]: Column Pw base already exists; sensitivity analysis not started.\n"},
      {"Pw", {}, manyParameters, INT_MAX,
       "[Error]: Regional sensitivity analysis failed: 2147483647 draw sets do not fit in memory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Layout l;
    l.addedColumns = c.addedColumns;
    l.store = c.store;
    load(l);
    regional(0.2, c.target, "r.txt", c.sampleSize);
    EXPECT_EQ(printed, c.message);
    EXPECT_FALSE(fileExists("r.txt"));
    EXPECT_EQ(layout->dataTable()->valueForColumn("Pw", 1), 0.0);  // nothing simulated
  }
}

TEST_F(RegionalSensitivity, ThePercentageOfTheTitleIsTruncated) {
  kOSRegionalSensitivity::fixSeed(1);
  load();
  regional(0.29, "Pw", "r.txt", 3);
  const std::string title =
      "VARIANCE-BASED REGIONAL SENSITIVITY TEST for Pw\n"
      "Parameter sampling distribution: lognormal with 28% stdev\n";
  EXPECT_EQ(readFile("r.txt").substr(0, title.size()), title);
}

}  // namespace
