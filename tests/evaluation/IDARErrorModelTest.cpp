// The input-dependent bias (IDAR) error model on small tables: scores against
// SciPy (tests/reference/bias_covariance.py), gaps, the missing driver, the
// Jacobian rule, settings and factory names, and the sample series.
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSIDARLikelihoodEvaluation.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scores are sums of three closed-form terms: they agree to rounding.
const double kTolerance = 1e-10;

double idarReference(const std::string& name) {
  static const std::vector<ReferenceRecord> records = readReferenceFile("bias_covariance.txt");
  for (const ReferenceRecord& r : records) {
    if (r.key() == "idar" && r.fields.at(1) == name) return r.number(2);
  }
  ADD_FAILURE() << "no reference value idar " << name;
  return NAN;
}

// Rows 0..3, row 0 a dummy; y = 2, 3, 4 and m = 2.5, 2.75, 5 on rows 1..3
// with the driver U = 1, 2, 0. y2 and y1 replace the measurements of rows 2
// and 1 ("NaN": no usable measurement).
std::string scoreTable(const char* y1 = "2", const char* y2 = "3") {
  return std::string("t U Y M\n0 0 0 0\n1 1 ") + y1 + " 2.5\n2 2 " + y2 + " 2.75\n3 0 4 5\n";
}

using Series = std::map<std::string, std::vector<double>>;

class IDARTest : public TableTest {
protected:
  std::unique_ptr<kOSIDARLikelihoodEvaluation> make(const std::string& text) {
    table = makeTable(text);
    std::unique_ptr<kOSIDARLikelihoodEvaluation> model(new kOSIDARLikelihoodEvaluation());
    model->initDefaultParams();
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setDataTable(table.get());
    return model;
  }
  std::unique_ptr<kOSDataTable> table;
};

// ---- scores ----------------------------------------------------------------------

TEST_F(IDARTest, ScoresMatchTheReference) {
  struct Case {
    const char* key;
    std::string table;
    const char* driver;
    double beta, kappa, lambda1;
  };
  const double defaultBeta = 20;
  const Case cases[] = {
      {"beta1", scoreTable(), "U", 1, 0, 1},
      {"kappa05", scoreTable(), "U", 1, 0.5, 1},
      // The gap is bridged: row 3 is scored against exp(-beta) times the
      // residual of row 1, with the driver value of row 3.
      {"row2_unmeasured", scoreTable("2", "NaN"), "U", 1, 0, 1},
      {"row2_unmeasured_kappa05", scoreTable("2", "NaN"), "U", 1, 0.5, 1},
      // Box-Cox residuals and the Jacobian term of the measured values.
      {"lambda05", scoreTable(), "U", 1, 0.5, 0.5},
      // Without a driver column the inputs count as 0 (kappa then has no
      // effect); with the defaults the residuals are nearly independent.
      {"defaults_no_driver", scoreTable(), "", defaultBeta, 0, 1},
      {"kappa05_no_driver", scoreTable(), "", 1, 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make(c.table);
    model->driver = c.driver;
    model->beta = c.beta;
    model->kappa = c.kappa;
    model->lambda1 = c.lambda1;
    StdoutCapture capture;
    EXPECT_NEAR(model->evaluate(1, 4), idarReference(c.key), kTolerance);
    EXPECT_NEAR(model->evaluate(1, 4), idarReference(c.key), kTolerance);  // cached Jacobian sum
    EXPECT_EQ(capture.release(), "");
  }
}

TEST_F(IDARTest, FirstMeasuredRowIsScoredAgainstMeanZero) {
  // With row 1 unmeasured, row 2 is the first residual: scored as the first
  // row of a range would be.
  auto later = make("t U Y M\n0 0 0 0\n1 2 3 2.75\n2 0 4 5\n");
  later->driver = "U";
  later->beta = 1;
  const double expected = later->evaluate(1, 3);
  auto gap = make(scoreTable("NaN"));
  gap->driver = "U";
  gap->beta = 1;
  EXPECT_NEAR(gap->evaluate(1, 4), expected, kTolerance);
}

TEST_F(IDARTest, AMissingDriverCountsAsZeroAndWarnsOncePerModel) {
  auto model = make(scoreTable());
  model->driver = "nosuch";
  model->beta = 1;
  model->kappa = 0.5;
  StdoutCapture capture;
  EXPECT_NEAR(model->evaluate(1, 4), idarReference("kappa05_no_driver"), kTolerance);
  EXPECT_NEAR(model->evaluate(1, 4), idarReference("kappa05_no_driver"), kTolerance);
  Series series;
  model->createSampleSeries(&series);
  EXPECT_EQ(capture.release(),
            "[Warning]: Driver column \"nosuch\" for M does not exist; its values are taken as 0.\n");
  EXPECT_EQ(model->driverPort, nullptr);
  // The series standardise the innovations with the input taken as 0.
  const double s = std::sqrt(1 - std::exp(-2.0));
  EXPECT_NEAR(series["I_M"][0], 0.5 / s, 1e-12);
}

TEST_F(IDARTest, NoDecayAndNoInputTermGiveANonFiniteScore) {
  // beta 0 keeps the whole residual and, with kappa 0, leaves no innovation
  // variance; the evaluator turns the non-finite score into a failure.
  auto model = make(scoreTable());
  model->driver = "U";
  model->beta = 0;
  EXPECT_FALSE(std::isfinite(model->evaluate(1, 4)));
}

TEST_F(IDARTest, ARangeWithoutMeasurementsLeavesTheJacobianSumPending) {
  // A predictive first evaluation scores 0 and fixes nothing: the next
  // evaluation with measurements fills the sum and scores in full.
  auto model = make(scoreTable());
  model->driver = "U";
  model->beta = 1;
  model->kappa = 0.5;
  model->lambda1 = 0.5;
  model->setLinkPredictiveMode(true);
  EXPECT_EQ(model->evaluate(1, 4), 0.0);
  model->setLinkPredictiveMode(false);
  EXPECT_NEAR(model->evaluate(1, 4), idarReference("lambda05"), kTolerance);
}

TEST_F(IDARTest, JacobianWarningNamesTheMeasuredColumnAndRow) {
  auto model = make("t U Y M\n0 0 0 0\n1 1 2 2.5\n2 2 0 2.75\n3 0 4 5\n");
  model->driver = "U";
  model->lambda1 = 0.5;
  StdoutCapture capture;
  model->evaluate(1, 4);
  model->evaluate(1, 4);
  EXPECT_EQ(capture.release(),
            "[Warning]: Measurement (Y=0.000000 at index 2) is not strictly positive after adding lambda_2, so "
            "cannot account for lambda_1 in likelihood.\n");
  EXPECT_EQ(model->jacobianSum, 0.0);
}

// ---- settings and factory --------------------------------------------------------

TEST_F(IDARTest, FactoryNamesAndSettings) {
  table = makeTable(scoreTable());
  for (const char* name : {"Input-dependent Bias", "LogLikeliIDAR", "IDAR"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod(name));
    auto* model = dynamic_cast<kOSIDARLikelihoodEvaluation*>(method.get());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isLogScale());
    EXPECT_TRUE(model->priorsApply());
    EXPECT_TRUE(model->wantsParams());
    EXPECT_EQ(model->beta, 20);
    EXPECT_EQ(model->sigmaB2, 1);
    EXPECT_EQ(model->kappa, 0);
    EXPECT_EQ(model->driver, "");
    EXPECT_EQ(model->jacobianSum, -DBL_MAX);
  }

  std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod("IDAR"));
  auto* model = static_cast<kOSIDARLikelihoodEvaluation*>(method.get());
  model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
  model->setParameterStorage(nullptr);
  const std::multimap<std::string, std::string> settings = {
      {"lambda_2", "0.5"}, {"driver", "U"},  {"kappa", "0.25"},
      {"beta", "2"},       {"sigma_b2", "3"}, {"lambda_1", "0.5"}};
  StdoutCapture capture;
  model->setParams(settings);
  const std::string printed = capture.release();
  // One "no store" line per numeric setting, then its own line, in reading order.
  std::string expected;
  for (const char* key : {"sigma_b2", "beta", "kappa", "lambda_1", "lambda_2"}) {
    expected += std::string("No parameter storage to browse from.\nEvaluation parameter ") + key +
                " for M is static.\n";
  }
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(model->sigmaB2, 3);
  EXPECT_EQ(model->beta, 2);
  EXPECT_EQ(model->kappa, 0.25);
  EXPECT_EQ(model->lambda1, 0.5);
  EXPECT_EQ(model->lambda2, 0.5);
  EXPECT_EQ(model->driver, "U");
  EXPECT_EQ(model->sampleSeriesNames(), (std::vector<std::string>{"Y_M", "YB_M", "Ytr_M", "YBtr_M", "I_M"}));
}

// ---- sample series ---------------------------------------------------------------

TEST_F(IDARTest, OneRowTableGivesFiveEmptySeries) {
  auto model = make("t U Y M\n0 1 2 3\n");
  Series series;
  model->createSampleSeries(&series);
  ASSERT_EQ(series.size(), 5u);
  for (const auto& entry : series) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

TEST_F(IDARTest, SeriesKeepMeasurementsAndChainTheBiasThroughGaps) {
  // Rows 1 and 3 measured, 2 and 4 not: drawn rows continue from the last
  // residual, measured rows from the last draw.
  auto model = make("t U Y M\n0 0 0 0\n1 1 2 2.5\n2 2 NaN 2.75\n3 0 4 5\n4 1 NaN 3\n");
  model->driver = "U";
  model->beta = 1;
  model->kappa = 0.5;
  model->lambda1 = 0.5;
  Series series;
  model->createSampleSeries(&series);
  const std::vector<double>& y = series["Y_M"];
  const std::vector<double>& ytr = series["Ytr_M"];
  const std::vector<double>& yb = series["YB_M"];
  const std::vector<double>& ybtr = series["YBtr_M"];
  const std::vector<double>& innovation = series["I_M"];
  auto bc = [](double x) { return (std::sqrt(x) - 1) / 0.5; };
  auto inverse = [](double z) { return (0.5 * z + 1) * (0.5 * z + 1); };
  const double u[] = {1, 2, 0, 1};
  const double a = std::exp(-1.0);
  EXPECT_EQ(y, (std::vector<double>{2.5, 2.75, 5, 3}));
  EXPECT_EQ(yb[0], 2);
  EXPECT_EQ(yb[2], 4);
  double previous = 0;
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(ytr[q], bc(y[q]), 1e-12);
    EXPECT_NEAR(yb[q], inverse(ybtr[q]), 1e-12);
    if (q == 0 || q == 2) {
      EXPECT_NEAR(ybtr[q], bc(yb[q]), 1e-12);
    }
    const double b = ytr[q] - ybtr[q];  // the bias of the row, modelled minus measured
    const double s = std::sqrt(1 - std::exp(-2.0) + 0.25 * u[q] * u[q]);
    EXPECT_NEAR(innovation[q], (b - a * previous) / s, 1e-12);
    previous = b;
  }
}

TEST_F(IDARTest, AZeroInnovationSpreadStandardisesByOne) {
  // beta 0 and kappa 0 leave no innovation variance: the drawn row repeats
  // the residual before it, and the innovations are divided by 1, not by 0.
  auto model = make(scoreTable("2", "NaN"));
  model->driver = "U";
  model->beta = 0;
  Series series;
  model->createSampleSeries(&series);
  EXPECT_EQ(series["YBtr_M"], (std::vector<double>{2, 2.25, 4}));
  EXPECT_EQ(series["I_M"], (std::vector<double>{0.5, 0, 0.5}));
}

TEST_F(IDARTest, PredictiveSeriesDrawAfreshAroundAFixedSimulation) {
  auto model = make(scoreTable());
  model->driver = "U";
  model->beta = 1;
  model->setLinkPredictiveMode(true);
  Series first, second;
  model->createSampleSeries(&first);
  model->createSampleSeries(&second);
  for (const char* name : {"Y_M", "Ytr_M"}) EXPECT_EQ(first[name], second[name]) << name;
  for (const char* name : {"YB_M", "YBtr_M", "I_M"}) {
    ASSERT_EQ(first[name].size(), 3u) << name;
    for (size_t q = 0; q < 3; ++q) EXPECT_NE(first[name][q], second[name][q]) << name << " " << q;
  }
}

TEST_F(IDARTest, PredictiveBiasIsAnAutoregressiveProcess) {
  // 1e5 rows, beta 1, sigma_b2 1, kappa 0: the bias has variance 1 and lag-1
  // correlation e^-1. Standard errors for an AR(1) series with phi = e^-1:
  // variance sqrt(2 (1 + phi^2) / (1 - phi^2) / n) = 0.0051, so 5 % is 9.8;
  // correlation sqrt((1 - phi^2) / n) = 0.0029, so 0.03 is 10.
  const int rows = 100000;
  std::string text = "t Y M\n";
  for (int r = 0; r <= rows; ++r) text += std::to_string(r) + " 1 1\n";
  auto model = make(text);
  model->beta = 1;
  model->setLinkPredictiveMode(true);
  model->normalDistribution.reseed(24);
  Series series;
  model->createSampleSeries(&series);
  const std::vector<double>& ytr = series["Ytr_M"];
  const std::vector<double>& ybtr = series["YBtr_M"];
  ASSERT_EQ(ybtr.size(), static_cast<size_t>(rows));
  std::vector<double> b(rows);
  double mean = 0;
  for (int q = 0; q < rows; ++q) mean += (b[q] = ybtr[q] - ytr[q]) / rows;
  double variance = 0, lag1 = 0;
  for (int q = 0; q < rows; ++q) {
    variance += (b[q] - mean) * (b[q] - mean) / rows;
    if (q > 0) lag1 += (b[q] - mean) * (b[q - 1] - mean) / rows;
  }
  EXPECT_NEAR(variance, 1.0, 0.05);
  EXPECT_NEAR(lag1 / variance, std::exp(-1.0), 0.03);
}

}  // namespace
