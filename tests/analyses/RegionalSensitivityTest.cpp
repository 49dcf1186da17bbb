// The variance analysis of the regional sensitivity test on fixed draws and
// outputs, against an independent numpy implementation
// (tests/reference/regional_sensitivity.py), and the report it writes.
#include "analyses/kOSRegionalSensitivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analyses/kOSSensitivityReport.h"
#include "numerics/statistics.h"
#include "support/ReferenceData.h"
#include "support/TempDirTest.h"

namespace {

// One case of the reference file: its inputs and the expected results.
struct ReferenceCase {
  int runs = 0;
  int rows = 0;
  std::vector<double> time;
  std::vector<std::vector<double>> draws;  // [parameter][run]
  std::vector<double> outputs;             // run-major, runs * rows
  int classes = 0;
  std::vector<std::vector<double>> classPoints;
  std::vector<double> totalVariance;
  std::vector<std::vector<double>> mainEffects;
  std::vector<std::vector<double>> correlations;
  std::vector<double> ranks;
};

std::map<std::string, ReferenceCase> readCases() {
  std::map<std::string, ReferenceCase> cases;
  for (const ReferenceRecord& r : readReferenceFile("regional_sensitivity.txt")) {
    ReferenceCase& c = cases[r.fields.at(1)];
    const std::string& key = r.key();
    if (key == "case") {
      c.runs = static_cast<int>(r.number(2));
      c.rows = static_cast<int>(r.number(3));
    } else if (key == "time") {
      c.time = r.numbers(2);
    } else if (key == "draws") {
      c.draws.push_back(r.numbers(3));
    } else if (key == "output") {
      for (double v : r.numbers(3)) c.outputs.push_back(v);
    } else if (key == "classes") {
      c.classes = static_cast<int>(r.number(2));
    } else if (key == "classpoints") {
      c.classPoints.push_back(r.numbers(3));
    } else if (key == "var") {
      c.totalVariance = r.numbers(2);
    } else if (key == "main") {
      c.mainEffects.push_back(r.numbers(3));
    } else if (key == "corr") {
      c.correlations.push_back(r.numbers(3));
    } else if (key == "rank") {
      c.ranks = r.numbers(2);
    }
  }
  return cases;
}

// 1e-9 relative to the value, absolute near 0 (row 0's S_i are rounding
// residues of about 1e-27 in both implementations).
void expectClose(const std::vector<double>& got, const std::vector<double>& expected,
                 const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k], expected[k], 1e-9 * (1.0 + std::fabs(expected[k]))) << what << " [" << k
                                                                            << "]";
  }
}

TEST(RegionalSensitivityAnalysis, MatchesTheIndependentImplementation) {
  const auto cases = readCases();
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.first);
    const ReferenceCase& c = entry.second;
    ASSERT_EQ(c.outputs.size(), static_cast<size_t>(c.runs * c.rows));
    const kOSRegionalSensitivity analysis(c.draws, c.outputs, c.runs, c.rows);
    EXPECT_EQ(analysis.classCount(), c.classes);
    for (size_t i = 0; i < c.draws.size(); ++i) {
      const int p = static_cast<int>(i);
      expectClose(analysis.classPoints(p), c.classPoints[i], "class points " + std::to_string(i));
      expectClose(analysis.mainEffectVariance(p), c.mainEffects[i], "S_" + std::to_string(i));
    }
    expectClose(analysis.totalVariance(), c.totalVariance, "VAR");

    std::vector<const std::vector<double>*> functions;
    std::vector<std::string> names;
    for (size_t i = 0; i < c.draws.size(); ++i) {
      functions.push_back(&analysis.mainEffectVariance(static_cast<int>(i)));
      names.push_back("p" + std::to_string(i));
    }
    const kOSSensitivityReport summary(names, functions, c.rows);
    std::vector<double> ranks;
    for (int i = 0; i < summary.parameterCount(); ++i) {
      ranks.push_back(summary.rank(i));
      std::vector<double> row;
      for (int j = 0; j < summary.parameterCount(); ++j) row.push_back(summary.correlation(i, j));
      expectClose(row, c.correlations[static_cast<size_t>(i)], "correlations " + std::to_string(i));
    }
    expectClose(ranks, c.ranks, "ranks");
  }
  // 500 runs give 23 classes (sqrt 22.36), 3 runs 2 (sqrt 1.73), where every
  // loess window holds one draw and no parameter explains anything.
  EXPECT_EQ(cases.at("default").classes, 23);
  EXPECT_EQ(cases.at("three").classes, 2);
  for (double v : cases.at("three").mainEffects.at(0)) EXPECT_EQ(v, 0.0);
}

TEST(RegionalSensitivityAnalysis, WithoutSuccessfulRunsEverythingIsZero) {
  const std::vector<std::vector<double>> draws(2);
  const kOSRegionalSensitivity analysis(draws, {}, 0, 3);
  EXPECT_EQ(analysis.classCount(), 1);
  for (int i = 0; i < 2; ++i) {
    // The quantile of nothing.
    EXPECT_EQ(analysis.classPoints(i), std::vector<double>(1, 0.0));
    EXPECT_EQ(analysis.mainEffectVariance(i), std::vector<double>(3, 0.0));
  }
  EXPECT_EQ(analysis.totalVariance(), std::vector<double>(3, 0.0));
}

TEST(RegionalSensitivityAnalysis, EqualOutputsOfARowHaveNoVarianceAtAll) {
  // 0.1 summed in parts misses the mean of the runs by a rounding error; the
  // row must still report that nothing varies, or its index divides by it.
  const std::vector<std::vector<double>> draws = {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}};
  std::vector<double> outputs;
  for (int k = 0; k < 7; ++k) {
    outputs.push_back(0.1);
    outputs.push_back(k * 1.5);
    outputs.push_back(k == 3 ? NAN : 0.1);
  }
  const std::vector<double> equal(7, 0.1);
  ASSERT_NE(variance(&equal), 0.0);  // the rounding error this is about
  const kOSRegionalSensitivity analysis(draws, outputs, 7, 3);
  EXPECT_EQ(analysis.totalVariance()[0], 0.0);
  EXPECT_NEAR(analysis.totalVariance()[1], 10.5, 1e-12);  // 1.5^2 * var(0..6) = 2.25 * 28/6
  EXPECT_EQ(analysis.totalVariance()[2], 0.0);
}

class RegionalSensitivityReport : public TempDirTest {};

TEST_F(RegionalSensitivityReport, ReportOfTheFixedCaseIsAsWrittenByHand) {
  const ReferenceCase c = readCases().at("small");
  const kOSRegionalSensitivity analysis(c.draws, c.outputs, c.runs, c.rows);
  std::FILE* out = std::fopen("report.txt", "w");
  ASSERT_NE(out, nullptr);
  analysis.writeReport(out, "Pw", 0.2, {"Pw@0[m1]", "kwpm", "k3", "held"}, "time", &c.time);
  std::fclose(out);
  // Ranks and correlations from the reference's S_i; each index
  // sqrt(S_i / VAR) from its S_i and VAR; row 0, where every run gave 100,
  // has VAR 0 and so every index 0.
  EXPECT_EQ(readFile("report.txt"),
            "VARIANCE-BASED REGIONAL SENSITIVITY TEST for Pw\n"
            "Parameter sampling distribution: lognormal with 20% stdev\n"
            "\n"
            "Sensitivity ranks:\n"
            "Pw@0[m1]\t93.747522\n"
            "kwpm\t61.476449\n"
            "k3\t42.856286\n"
            "held\t0.000000\n"
            "\n"
            "Correlation matrix between sensitivity functions:\n"
            "\tPw@0[m1]\tkwpm\tk3\theld\n"
            "Pw@0[m1]\t1.000000\t0.781631\t0.933462\t0.000000\n"
            "kwpm\t0.781631\t1.000000\t0.650965\t0.000000\n"
            "k3\t0.933462\t0.650965\t1.000000\t0.000000\n"
            "held\t0.000000\t0.000000\t0.000000\t1.000000\n"
            "\n"
            "Regional sensitivity functions:\n"
            "time\tVAR\tPw@0[m1]\tkwpm\tk3\theld\n"
            "0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
            "1.000000\t199.048790\t0.933424\t0.619048\t0.637341\t0.000000\n"
            "2.000000\t157.817418\t0.829513\t0.732256\t0.549394\t0.000000\n"
            "4.000000\t93.394180\t0.691372\t0.843625\t0.095099\t0.000000\n"
            "8.000000\t50.811346\t0.420418\t0.872953\t0.617800\t0.000000\n");
}

}  // namespace
