// The Nash-Sutcliffe and normal error models on small tables: scores against
// independent reference values, censoring, the Box-Cox Jacobian rule, the
// warning blocks and the normal model's sample series.
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"
#include "support/StdoutCapture.h"
#include "ReferenceScores.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reference scores agree to rounding; the normal distribution function of the
// censored terms uses a ten-digit sqrt(2), which moves them by about 1e-10.
const double kTolerance = 1e-8;

// The linear test data: modelled 2 + a t, measured 2 + 0.5 t + e, t = 0..10.
std::string linearTable(double a) {
  const double e[] = {0, 0.1, -0.1, 0.05, 0, -0.05, 0.2, -0.2, 0.1, 0, -0.1};
  std::string text = "t Y M\n";
  char line[100];
  for (int t = 0; t <= 10; ++t) {
    snprintf(line, sizeof line, "%d %.17g %.17g\n", t, 2 + 0.5 * t + e[t], 2 + a * t);
    text += line;
  }
  return text;
}

class ErrorModelTest : public TableTest {
protected:
  template <class Model>
  std::unique_ptr<Model> make(const std::string& text) {
    table = makeTable(text);
    std::unique_ptr<Model> model(new Model());
    model->initDefaultParams();
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setDataTable(table.get());
    return model;
  }
  std::unique_ptr<kOSDataTable> table;
};

// ---- scores ------------------------------------------------------------------

TEST_F(ErrorModelTest, LinearModelScoresMatchTheReference) {
  struct Case {
    const char* key;
    double a;
    bool normal;
  };
  const Case cases[] = {{"linear_normal_sigma01", 0.5, true},
                        {"linear_normal_a06", 0.6, true},
                        {"linear_ns", 0.5, false},
                        {"linear_ns_a06", 0.6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    double score;
    if (c.normal) {
      auto model = make<kOSNormalLikelihoodEvaluation>(linearTable(c.a));
      model->sigma = 0.1;
      score = model->evaluate(1, 11);  // row 0 is the starting point
    } else {
      score = make<kOSNSBoxCoxEvaluation>(linearTable(c.a))->evaluate(1, 11);
    }
    EXPECT_NEAR(score, referenceScore(c.key), kTolerance);
  }
}

TEST_F(ErrorModelTest, BoxCoxAndCensoredScoresMatchTheReference) {
  struct Case {
    const char* key;
    const char* table;
    double sigma, lambda1, lambda2, loq;
  };
  const char* squares = "t Y M\n0 1 2\n1 4 4\n2 9 8\n";
  const char* censored = "t Y M\n0 0.5 1.5\n1 1 0.6\n2 2 2.5\n3 3 2.8\n";
  const Case cases[] = {
      {"boxcox_l0", squares, 1, 0, 0, -DBL_MAX},   {"boxcox_l05", squares, 1, 0.5, 0, -DBL_MAX},
      {"boxcox_l1", squares, 1, 1, 0, -DBL_MAX},   {"censored_l1", censored, 0.5, 1, 0, 1},
      {"censored_l05", censored, 0.5, 0.5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make<kOSNormalLikelihoodEvaluation>(c.table);
    model->sigma = c.sigma;
    model->lambda1 = c.lambda1;
    model->lambda2 = c.lambda2;
    model->loq = c.loq;
    const int rows = table->numRows();
    EXPECT_NEAR(model->evaluate(0, rows), referenceScore(c.key), kTolerance);
    // The cached Jacobian sum serves the second evaluation unchanged.
    EXPECT_NEAR(model->evaluate(0, rows), referenceScore(c.key), kTolerance);
  }
}

TEST_F(ErrorModelTest, NashSutcliffeTransformsResidualsButNotTheMean) {
  struct Case {
    const char* key;
    double lambda1, lambda2;
  };
  const Case cases[] = {{"ns_l1_l5", 1, 5}, {"ns_l05", 0.5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make<kOSNSBoxCoxEvaluation>("t Y M\n0 1 2\n1 4 4\n2 9 8\n");
    model->lambda1 = c.lambda1;
    model->lambda2 = c.lambda2;
    EXPECT_NEAR(model->evaluate(0, 3), referenceScore(c.key), kTolerance);
  }
}

TEST_F(ErrorModelTest, NashSutcliffeWithoutSpreadInTheMeasurements) {
  struct Case {
    const char* name;
    const char* table;
    bool predictive;
    double score;
  };
  const Case cases[] = {
      {"no numeric row", "t Y M\n0 NaN 1\n1 2 NaN\n", false, 0.0},
      {"predictive mode", "t Y M\n0 1 2\n1 4 4\n", true, 0.0},
      {"constant measurements matched", "t Y M\n0 3 3\n1 3 3\n", false, 0.0},
      // A model that misses constant data must not score as a perfect fit.
      {"constant measurements missed", "t Y M\n0 3 1\n1 3 5\n", false, DBL_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = make<kOSNSBoxCoxEvaluation>(c.table);
    model->setLinkPredictiveMode(c.predictive);
    StdoutCapture capture;
    EXPECT_EQ(model->evaluate(0, 2), c.score);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST_F(ErrorModelTest, RowsOutsideTheTableAreNotScored) {
  auto model = make<kOSNormalLikelihoodEvaluation>(linearTable(0.5));
  model->sigma = 0.1;
  EXPECT_NEAR(model->evaluate(-3, 20), model->evaluate(0, 11), 1e-12);
}

// ---- censoring -------------------------------------------------------------------

TEST_F(ErrorModelTest, AMeasurementAtTheLimitIsCensoredWithTheLimitsTransform) {
  // Rows 0 and 1 lie at and below LOQ = 2: both score lpnorm((BC(2) - BC(m)) / sigma)
  // with the same m, so they add the same term whatever their own values.
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 2 3\n1 -5 3\n");
  model->loq = 2.0;
  model->lambda1 = 0.5;
  model->jacobianSum = 0.0;  // leave the Jacobian out of this comparison
  const double atLimit = model->evaluate(0, 1);
  const double below = model->evaluate(1, 2);
  EXPECT_DOUBLE_EQ(atLimit, below);
  const double bc2 = (std::sqrt(2.0) - 1) / 0.5, bc3 = (std::sqrt(3.0) - 1) / 0.5;
  EXPECT_NEAR(atLimit, -std::log(0.5 * std::erfc((bc3 - bc2) / std::sqrt(2.0))), 1e-9);
}

// ---- Jacobian rule -----------------------------------------------------------------

TEST_F(ErrorModelTest, ANonPositiveMeasurementStopsTheJacobianSumOnce) {
  for (double lambda1 : {1.0, 0.5}) {
    SCOPED_TRACE(lambda1);
    auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 1 1\n1 2 2\n2 0 0\n3 4 4\n");
    model->lambda1 = lambda1;
    StdoutCapture capture;
    model->evaluate(1, 4);
    const double sum = model->jacobianSum;
    // Raising lambda_2 later changes nothing: the sum is never recomputed.
    model->lambda2 = 10.0;
    model->evaluate(1, 4);
    EXPECT_EQ(capture.release(),
              "[Warning]: Measurement (Y=0.000000 at index 2) is not strictly positive after adding "
              "lambda_2, so cannot account for lambda_1 in likelihood.\n");
    EXPECT_EQ(sum, 0.0);
    EXPECT_EQ(model->jacobianSum, 0.0);
  }
}

TEST_F(ErrorModelTest, TheJacobianSumComesFromTheFirstScoredRange) {
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 1 1\n1 4 4\n2 9 9\n");
  model->lambda1 = 0.5;
  model->evaluate(0, 2);
  EXPECT_DOUBLE_EQ(model->jacobianSum, std::log(4.0));
  // The same rows, a perfect fit: only the constant and the cached term remain.
  const double constant = 3 * 0.5 * std::log(2 * M_PI);
  EXPECT_NEAR(model->evaluate(0, 3), constant + 0.5 * std::log(4.0), 1e-12);
  // A changed lambda_1 scales the cached sum.
  model->lambda1 = 0.0;
  EXPECT_NEAR(model->evaluate(0, 3), constant + std::log(4.0), 1e-12);
}

TEST_F(ErrorModelTest, ARangeWithoutMeasurementsLeavesTheJacobianSumPending) {
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 1 1\n1 0 2\n2 9 9\n");
  model->lambda1 = 0.5;
  StdoutCapture capture;
  // A predictive first run scores 0, prints nothing and fixes nothing.
  model->setLinkPredictiveMode(true);
  EXPECT_EQ(model->evaluate(0, 3), 0.0);
  EXPECT_EQ(model->jacobianSum, -DBL_MAX);
  EXPECT_EQ(capture.text(), "");
  // The first evaluation with measurements fills it (and warns about row 1).
  model->setLinkPredictiveMode(false);
  model->evaluate(0, 3);
  EXPECT_EQ(model->jacobianSum, 0.0);
  EXPECT_NE(capture.text().find("at index 1)"), std::string::npos);
}

// ---- warning blocks -------------------------------------------------------------------

TEST_F(ErrorModelTest, NonFiniteTermsPrintTheirWarningBlocks) {
  // Censored points with sigma 0: xi = -inf, four lines each.
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 1 2\n1 0.5 2\n");
  model->loq = 1.0;
  model->lambda2 = 1.0;  // keeps the Jacobian sum quiet
  model->sigma = 0.0;
  StdoutCapture capture;
  const double score = model->evaluate(0, 2);
  const std::string text = capture.release();
  EXPECT_TRUE(std::isinf(score) && score > 0);
  EXPECT_EQ(text,
           "[Warning]: Log likelihood of point 0 in M (measured=1.000000 (<=LOQ), modelled=2.000000) is -inf\n"
           "           BC(measured)=2.000000, BC(modelled)=3.000000\n"
           "           lambda_1=1.000000, lambda_2=1.000000\n"
           "           sigma=0.000000, xi=-inf, p(xi)=-inf, p(xi0)=0.000000\n"
           "[Warning]: Log likelihood of point 1 in M (measured=0.500000 (<=LOQ), modelled=2.000000) is -inf\n"
           "           BC(measured)=2.000000, BC(modelled)=3.000000\n"
           "           lambda_1=1.000000, lambda_2=1.000000\n"
           "           sigma=0.000000, xi=-inf, p(xi)=-inf, p(xi0)=0.000000\n");

  // An uncensored point whose log density is -inf (the variance underflows
  // to a value whose inverse overflows): three lines.
  auto plain = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 1 2\n");
  plain->sigma = 1e-160;
  StdoutCapture second;
  plain->evaluate(0, 1);
  EXPECT_EQ(second.release(),
            "[Warning]: Log likelihood of point 0 in M (measured=1.000000, modelled=2.000000) is -inf\n"
            "           BC(measured)=1.000000, BC(modelled)=2.000000\n"
            "           lambda_1=1.000000, lambda_2=0.000000\n");
}

// ---- sample series -----------------------------------------------------------------------

TEST_F(ErrorModelTest, SampleSeriesHoldMeasurementsAndRealisations) {
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 5 5\n1 1 2\n2 NaN 4\n3 9 8\n");
  model->lambda1 = 0.0;
  EXPECT_EQ(model->sampleSeriesNames(), (std::vector<std::string>{"Y_M", "YE_M", "Ytr_M", "YEtr_M"}));

  std::map<std::string, std::vector<double>> series = {{"Y_M", {7, 7, 7, 7, 7}}, {"other", {1}}};
  model->createSampleSeries(&series);
  EXPECT_EQ(table->pos(), -1);
  ASSERT_EQ(series.size(), 5u);
  EXPECT_EQ(series["other"], std::vector<double>{1});
  // Every row after the first; the measurement where there is one.
  EXPECT_EQ(series["Y_M"], (std::vector<double>{2, 4, 8}));
  ASSERT_EQ(series["Ytr_M"].size(), 3u);
  EXPECT_DOUBLE_EQ(series["Ytr_M"][1], std::log(4.0));
  ASSERT_EQ(series["YE_M"].size(), 3u);
  EXPECT_EQ(series["YE_M"][0], 1.0);
  EXPECT_EQ(series["YE_M"][2], 9.0);
  EXPECT_DOUBLE_EQ(series["YEtr_M"][2], std::log(9.0));
  // Row 2 has no measurement: a realisation z around BC(m), and YE = BC^-1(z).
  EXPECT_NE(series["YEtr_M"][1], series["Ytr_M"][1]);
  EXPECT_DOUBLE_EQ(series["YE_M"][1], std::exp(series["YEtr_M"][1]));

  // With sigma 0 the realisation is the simulation itself.
  model->sigma = 0.0;
  model->createSampleSeries(&series);
  EXPECT_DOUBLE_EQ(series["YE_M"][1], 4.0);
  model->createSampleSeries(nullptr);  // nothing to fill
}

TEST_F(ErrorModelTest, PredictiveSeriesAreFreshRealisations) {
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 5 5\n1 1 2\n2 3 4\n3 9 8\n");
  model->setLinkPredictiveMode(true);
  std::map<std::string, std::vector<double>> first, second;
  model->createSampleSeries(&first);
  model->createSampleSeries(&second);
  EXPECT_EQ(first["Y_M"], second["Y_M"]);
  EXPECT_EQ(first["Ytr_M"], second["Ytr_M"]);
  EXPECT_EQ(first["YE_M"].size(), 3u);
  EXPECT_NE(first["YE_M"], second["YE_M"]);
  for (double v : first["YE_M"]) EXPECT_NE(v, 1.0);  // no measurement shows through
}

TEST_F(ErrorModelTest, AOneRowTableGivesFourEmptySeries) {
  auto model = make<kOSNormalLikelihoodEvaluation>("t Y M\n0 5 5\n");
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  ASSERT_EQ(series.size(), 4u);
  for (const auto& entry : series) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

}  // namespace
