// The AR(1) error model with skew exponential power innovations: scores
// against independent reference values (tests/reference/serial_error_models.py),
// the innovation scale, the skewness that describes no law, the Jacobian rule
// and the sample series with their error process.
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSARSEPLikelihoodEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "SerialReference.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Settings = std::multimap<std::string, std::string>;

// The reference recursion is the same arithmetic in another order.
const double kTolerance = 1e-10;
const double kHalfLog2Pi = 0.5 * std::log(2 * M_PI);

// Row 0 is the dummy the evaluator never scores; rows 1-3 are compared.
const char* kRows = "t Y M\n0 9 9\n1 2 2.5\n2 3.25 3\n3 2 3\n";

class ARSEPTest : public TableTest {
protected:
  // A model from the factory comparing M with Y, with the settings given
  // (static: an empty parameter store drives none of them).
  std::unique_ptr<kOSARSEPLikelihoodEvaluation> make(const std::string& text,
                                                       const Settings& settings = {}) {
    table = makeTable(text);
    return attach(settings);
  }
  // Another model on the table of the last make.
  std::unique_ptr<kOSARSEPLikelihoodEvaluation> attach(const Settings& settings = {}) {
    std::unique_ptr<kOSARSEPLikelihoodEvaluation> model(
        static_cast<kOSARSEPLikelihoodEvaluation*>(createEvalMethod("ARSEP")));
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setParameterStorage(&store);
    StdoutCapture quiet;  // the settings' own messages are tested below
    model->setParams(settings);
    model->setDataTable(table.get());
    return model;
  }
  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
};

TEST_F(ARSEPTest, FactoryNamesDefaultsAndSettingsOrder) {
  for (const char* name : {"AR1 with SEP innovations", "LogLikeliARSEP", "ARSEP"}) {
    std::unique_ptr<kOSEvaluatorMethod> model(createEvalMethod(name));
    ASSERT_NE(dynamic_cast<kOSARSEPLikelihoodEvaluation*>(model.get()), nullptr) << name;
  }
  for (const char* name : {"arsep", "AR1", "ARSEP "}) {
    EXPECT_EQ(createEvalMethod(name), nullptr) << name;
  }

  auto model = make(kRows);
  EXPECT_EQ(model->beta, 0.0);
  EXPECT_EQ(model->xi, 1.0);
  EXPECT_EQ(model->fi, 0.0);
  EXPECT_EQ(model->sigma0, 1.0);
  EXPECT_EQ(model->sigma1, 0.0);
  EXPECT_EQ(model->mu, 1.0);
  EXPECT_EQ(model->lambda1, 1.0);
  EXPECT_EQ(model->lambda2, 0.0);
  EXPECT_EQ(model->jacobianSum, -DBL_MAX);
  EXPECT_TRUE(model->wantsMapParams());
  EXPECT_TRUE(model->isLogScale());
  EXPECT_TRUE(model->priorsApply());
  EXPECT_EQ(model->sampleSeriesNames(),
            (std::vector<std::string>{"Y_M", "YB_M", "Ytr_M", "YBtr_M", "I_M"}));

  // Every key lands in its own field; the messages come in reading order.
  StdoutCapture capture;
  model->setParams({{"lambda_2", "8"}, {"lambda_1", "7"}, {"mu", "6"}, {"fi", "5"},
                    {"xi", "4"}, {"beta", "3"}, {"sigma_1", "2"}, {"sigma_0", "1"}});
  EXPECT_EQ(capture.release(),
            "Evaluation parameter sigma_0 for M is static.\n"
            "Evaluation parameter sigma_1 for M is static.\n"
            "Evaluation parameter beta for M is static.\n"
            "Evaluation parameter xi for M is static.\n"
            "Evaluation parameter fi for M is static.\n"
            "Evaluation parameter mu for M is static.\n"
            "Evaluation parameter lambda_1 for M is static.\n"
            "Evaluation parameter lambda_2 for M is static.\n");
  const double fields[] = {model->sigma0, model->sigma1, model->beta, model->xi,
                           model->fi,     model->mu,     model->lambda1, model->lambda2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fields[i], i + 1.0);
  EXPECT_EQ(model->jacobianSum, -DBL_MAX);
}

// ---- scores ----------------------------------------------------------------------

TEST_F(ARSEPTest, ScoresMatchTheReference) {
  struct Case {
    const char* key;
    const char* table;
    Settings settings;
  };
  const char* gapped = "t Y M\n0 9 9\n1 2 2.5\n2 NaN 3\n3 2 3\n";
  const Case cases[] = {
      {"arsep_defaults", kRows, {}},
      {"arsep_laplace", kRows, {{"beta", "1"}}},
      {"arsep_beta05_xi2", kRows, {{"beta", "0.5"}, {"xi", "2"}}},
      {"arsep_full",
       kRows,
       {{"beta", "0.5"}, {"xi", "2"}, {"fi", "0.5"}, {"sigma_0", "0.5"}, {"sigma_1", "0.2"},
        {"mu", "1.5"}}},
      // A scale not above 0 counts as 1: the same score as the defaults.
      {"arsep_sigma0_negative", kRows, {{"sigma_0", "-1"}}},
      // Row 3's innovation is e3 - 0.5 e1: the gap does not reset the chain.
      {"arsep_gap_fi05", gapped, {{"fi", "0.5"}}},
      {"arsep_scale4", "t Y M\n0 9 9\n1 4 3\n", {{"sigma_1", "1"}}},
      // Forty standard deviations out: finite, as the law's log density is.
      {"arsep_far", "t Y M\n0 9 9\n1 43 3\n", {}},
      {"arsep_boxcox",
       kRows,
       {{"fi", "0.3"}, {"sigma_1", "0.5"}, {"lambda_1", "0.5"}, {"lambda_2", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make(c.table, c.settings);
    const int rows = table->numRows();
    EXPECT_NEAR(model->evaluate(1, rows), serialValue(c.key), kTolerance);
    // Again with the cached Jacobian sum.
    EXPECT_NEAR(model->evaluate(1, rows), serialValue(c.key), kTolerance);
  }
}

// The law the model scores with is the skew exponential power law whose mass,
// mean and variance the reference script integrates to 1, 0 and 1: the model
// matches its density point by point for each kurtosis and skewness.
TEST_F(ARSEPTest, TheInnovationLawIsTheStandardisedSkewExponentialPowerLaw) {
  int points = 0;
  for (const ReferenceRecord& r : serialReference()) {
    if (r.key() == "sep_law") {
      const std::vector<double> v = r.numbers(1);
      EXPECT_NEAR(v[2], 1.0, 1e-9);  // mass
      EXPECT_NEAR(v[3], 0.0, 1e-9);  // mean
      EXPECT_NEAR(v[4], 1.0, 1e-9);  // variance
    }
    if (r.key() != "sep_point") continue;
    const std::vector<double> v = r.numbers(1);  // beta, xi, residual, score
    SCOPED_TRACE(testing::Message() << "beta " << v[0] << " xi " << v[1] << " e " << v[2]);
    char text[100];
    snprintf(text, sizeof text, "t Y M\n0 0 0\n1 %.17g 0\n", v[2]);
    auto model = make(text, {{"beta", std::to_string(v[0])}, {"xi", std::to_string(v[1])}});
    StdoutCapture quiet;  // the Jacobian warning of a measurement not above 0
    EXPECT_NEAR(model->evaluate(1, 2), v[3], 1e-12);
    ++points;
  }
  EXPECT_GT(points, 0);
}

TEST_F(ARSEPTest, TheScaleGrowsWithThePositiveTransformedModelValue) {
  struct Case {
    const char* name;
    double y, m;
    Settings settings;
    double scale;
  };
  const Case cases[] = {
      {"sigma_1 m", 4, 3, {{"sigma_1", "1"}}, 4},
      {"a modelled value below 0 leaves sigma_0", -1, -2, {{"sigma_1", "1"}}, 1},
      {"pow(0, 0) is 1", 0.5, 0, {{"sigma_1", "1"}, {"mu", "0"}}, 2},
      {"square root", 5, 4, {{"sigma_0", "0.5"}, {"sigma_1", "2"}, {"mu", "0.5"}}, 4.5},
      {"exactly 0 counts as 1", 3, 1, {{"sigma_0", "0"}}, 1},
      {"below 0 counts as 1", 2, 1, {{"sigma_0", "-3"}, {"sigma_1", "1"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char text[100];
    snprintf(text, sizeof text, "t Y M\n0 0 0\n1 %g %g\n", c.y, c.m);
    auto model = make(text, c.settings);
    const double z = (c.y - c.m) / c.scale;
    StdoutCapture quiet;  // the Jacobian warning of a measurement not above 0
    EXPECT_NEAR(model->evaluate(1, 2), kHalfLog2Pi + 0.5 * z * z + std::log(c.scale), 1e-12);
  }
}

// A skewness not above 0 describes no law: DBL_MAX before anything else, so
// a proposal there never gets the score of an earlier skewness. Kurtosis at
// -1 or below makes the law's density no number, which the total catches.
TEST_F(ARSEPTest, ParametersThatDescribeNoLawScoreTheLargestDouble) {
  struct Case {
    const char* name;
    double beta, xi;
  };
  const Case cases[] = {{"xi 0", 0, 0},         {"xi -1", 0, -1}, {"xi NaN", 0.5, NAN},
                        {"beta -1", -1, 1},     {"beta -2", -2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row 2's measurement is not positive: a Jacobian fill would warn.
    auto model = make("t Y M\n0 0 0\n1 2 2.5\n2 -1 1\n");
    model->beta = 0.5;
    model->xi = 2.0;
    StdoutCapture quiet;
    const double earlier = model->evaluate(1, 3);
    quiet.release();
    EXPECT_LT(earlier, 1e300);
    auto fresh = attach();
    for (kOSARSEPLikelihoodEvaluation* m : {model.get(), fresh.get()}) {
      m->beta = c.beta;
      m->xi = c.xi;
    }
    StdoutCapture capture;
    EXPECT_EQ(model->evaluate(1, 3), DBL_MAX);
    EXPECT_EQ(fresh->evaluate(1, 3), DBL_MAX);
    const bool refusedAtOnce = !(c.xi > 0);
    if (refusedAtOnce) {
      // Neither the law nor the Jacobian sum was touched.
      EXPECT_EQ(model->sepDistribution.beta(), 0.5);
      EXPECT_EQ(fresh->sepDistribution.beta(), 0.0);
      EXPECT_EQ(fresh->jacobianSum, -DBL_MAX);
      EXPECT_EQ(capture.text(), "");
    }
  }
}

TEST_F(ARSEPTest, TheJacobianSumCountsTheRawMeasurementsOfTheFirstScoredRows) {
  // lambda_1 0.5: row 2's measurement -1 stops the sum with the warning.
  auto stopped = make("t Y M\n0 9 9\n1 2 2.5\n2 -1 3\n3 2 3\n", {{"lambda_1", "0.5"}});
  StdoutCapture capture;
  EXPECT_NEAR(stopped->evaluate(1, 4), serialValue("arsep_jacobian_stopped"), kTolerance);
  stopped->evaluate(1, 4);
  EXPECT_EQ(capture.release(),
            "[Warning]: Measurement (Y=-1.000000 at index 2) is not strictly positive after "
            "adding lambda_2, so cannot account for lambda_1 in likelihood.\n");
  EXPECT_EQ(stopped->jacobianSum, 0.0);

  // A range without measurements scores -(lambda_1 - 1) J: 0 while J waits
  // for its first numeric row, then the cached term alone.
  auto model = make("t Y M\n0 9 9\n1 4 4\n2 NaN 3\n3 9 9\n", {{"lambda_1", "0.5"}});
  EXPECT_EQ(model->evaluate(2, 3), 0.0);
  EXPECT_EQ(model->jacobianSum, -DBL_MAX);
  model->evaluate(1, 4);
  EXPECT_DOUBLE_EQ(model->jacobianSum, std::log(36.0));
  EXPECT_DOUBLE_EQ(model->evaluate(2, 3), 0.5 * std::log(36.0));
  // Predictive mode: no row counts.
  model->setLinkPredictiveMode(true);
  EXPECT_DOUBLE_EQ(model->evaluate(1, 4), 0.5 * std::log(36.0));
}

// A dynamic kurtosis or skewness reaches the law at the next evaluation.
TEST_F(ARSEPTest, DynamicLawParametersTakeEffectAtTheNextEvaluation) {
  store.initParam("beta", "M", 0.0);
  store.initParam("xi", "", 1.0);
  auto model = make(kRows);
  EXPECT_NEAR(model->evaluate(1, 4), serialValue("arsep_defaults"), kTolerance);
  store.setValueForParam(0.5, "beta", "M");
  store.setValueForParam(2.0, "xi", "");
  model->updateDynamicParams();
  EXPECT_NEAR(model->evaluate(1, 4), serialValue("arsep_beta05_xi2"), kTolerance);
  store.setValueForParam(-0.5, "xi", "");
  model->updateDynamicParams();
  EXPECT_EQ(model->evaluate(1, 4), DBL_MAX);
}

// ---- sample series -----------------------------------------------------------------

TEST_F(ARSEPTest, SeriesContinueTheErrorProcessWhereNothingIsMeasured) {
  // Rows 2 and 3 have no measurement; lambda_1 0 makes the transform visible.
  auto model = make("t Y M\n0 5 5\n1 2 2.5\n2 NaN 3\n3 NaN 4\n4 2 3\n",
                    {{"fi", "0.5"}, {"sigma_0", "0.2"}, {"sigma_1", "0.1"}, {"lambda_1", "0"}});
  std::map<std::string, std::vector<double>> series = {{"Y_M", {7, 7, 7, 7, 7, 7, 7}},
                                                       {"other", {1}}};
  model->createSampleSeries(&series);
  EXPECT_EQ(table->pos(), -1);
  ASSERT_EQ(series.size(), 6u);
  EXPECT_EQ(series["other"], std::vector<double>{1});
  const std::vector<double>& y = series["Y_M"];
  const std::vector<double>& yb = series["YB_M"];
  const std::vector<double>& ytr = series["Ytr_M"];
  const std::vector<double>& ybtr = series["YBtr_M"];
  const std::vector<double>& innovation = series["I_M"];
  EXPECT_EQ(y, (std::vector<double>{2.5, 3, 4, 3}));
  for (const auto& entry : series) {
    if (entry.first != "other") {
      EXPECT_EQ(entry.second.size(), 4u) << entry.first;
    }
  }
  // Measured rows show the measurement.
  EXPECT_EQ(yb[0], 2.0);
  EXPECT_EQ(yb[3], 2.0);
  EXPECT_DOUBLE_EQ(ybtr[0], std::log(2.0));
  double previous = 0.0;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(ytr[i], std::log(y[i]));
    EXPECT_DOUBLE_EQ(yb[i], std::exp(ybtr[i]));
    // Every row: residual = fi * previous residual + scale * innovation.
    const double residual = ybtr[i] - ytr[i];
    const double scale = 0.2 + 0.1 * ytr[i];
    EXPECT_NEAR(residual, 0.5 * previous + scale * innovation[i], 1e-12);
    previous = residual;
  }
  // The simulated rows drew their own innovations.
  EXPECT_NE(innovation[1], 0.0);
  EXPECT_NE(innovation[1], innovation[2]);
  model->createSampleSeries(nullptr);  // nothing to fill
}

TEST_F(ARSEPTest, SeriesUseTheScaleAsItIs) {
  struct Case {
    const char* name;
    const char* sigma0;
    double scale;  // of the simulated row
  };
  // A zero scale simulates no noise and divides by 1; a negative one is used
  // with its sign (the score would count it as 1).
  const Case cases[] = {{"zero", "0", 0}, {"negative", "-2", -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = make("t Y M\n0 5 5\n1 2 2.5\n2 NaN 3\n", {{"fi", "0.5"}, {"sigma_0", c.sigma0}});
    std::map<std::string, std::vector<double>> series;
    model->createSampleSeries(&series);
    const double e1 = 2 - 2.5;
    const double residual = series["YBtr_M"][1] - series["Ytr_M"][1];
    const double innovation = series["I_M"][1];
    if (c.scale == 0) {
      EXPECT_EQ(residual, 0.5 * e1);
      EXPECT_EQ(innovation, 0.0);
      EXPECT_EQ(series["I_M"][0], e1);  // divided by 1
    } else {
      EXPECT_NEAR(residual, 0.5 * e1 + c.scale * innovation, 1e-12);
      EXPECT_EQ(series["I_M"][0], e1 / c.scale);
    }
  }
}

TEST_F(ARSEPTest, AOneRowTableGivesFiveEmptySeries) {
  auto model = make("t Y M\n0 5 5\n");
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  ASSERT_EQ(series.size(), 5u);
  for (const auto& entry : series) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

// The series set the law from the settings; a skewness that describes no law
// is ignored by it, so they keep drawing with the last valid one.
TEST_F(ARSEPTest, SeriesDrawFromTheLawOfTheSettings) {
  auto model = make("t Y M\n0 5 5\n1 NaN 2\n2 NaN 3\n", {{"beta", "0.5"}, {"xi", "2"}});
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  EXPECT_EQ(model->sepDistribution.beta(), 0.5);
  EXPECT_EQ(model->sepDistribution.xi(), 2.0);
  model->beta = 1.0;
  model->xi = -1.0;
  model->createSampleSeries(&series);
  EXPECT_EQ(model->sepDistribution.beta(), 1.0);
  EXPECT_EQ(model->sepDistribution.xi(), 2.0);
  for (double v : series["YB_M"]) EXPECT_TRUE(std::isfinite(v));
}

// Predictive mode simulates every row as an AR(1) process. Seeded, so the
// test is repeatable; the tolerances still hold for any seed: with 10^5 rows
// the sample variance of an AR(1) with fi 0.5 has a relative standard error
// of sqrt(2 (1 + fi^2) / (1 - fi^2) / n) = 0.58%, so 5% is 8.7 standard
// errors; the lag-1 correlation's is sqrt((1 - fi^2) / n) = 0.0027, so 0.03
// is 11.
TEST_F(ARSEPTest, PredictiveSeriesAreAnAutoregressiveProcess) {
  const int rows = 100001;
  std::string text = "t Y M\n";
  text.reserve(rows * 16);
  for (int i = 0; i < rows; ++i) text += std::to_string(i) + " 1 1\n";
  auto model = make(text, {{"fi", "0.5"}});
  model->setLinkPredictiveMode(true);
  model->sepDistribution.reseed(2024u);
  srand(26u);
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  const std::vector<double>& ybtr = series["YBtr_M"];
  ASSERT_EQ(ybtr.size(), static_cast<size_t>(rows - 1));
  const size_t n = ybtr.size();
  double mean = 0.0;
  for (double v : ybtr) mean += v - 1.0;
  mean /= n;
  double variance = 0.0, lagged = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = ybtr[i] - 1.0 - mean;
    variance += d * d;
    if (i > 0) lagged += d * (ybtr[i - 1] - 1.0 - mean);
  }
  const double correlation = lagged / variance;
  variance /= n - 1;
  EXPECT_NEAR(variance, 4.0 / 3.0, 0.05 * 4.0 / 3.0);
  EXPECT_NEAR(correlation, 0.5, 0.03);
}

}  // namespace
