// The bias and normal error model on small tables: windowed scores against
// SciPy (tests/reference/bias_normal.py), the window length, the settings
// test, gaps and the missing driver, and the sample series with their draws
// pinned through the deviate source of the bias routines.
#include "evaluation/biasCovariance.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSBiasIDARLikelihoodEvaluation.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Scores are sums of a few window terms from dense factorisations in SciPy
// and tridiagonal formulas here: they agree to rounding.
const double kTolerance = 1e-9;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const ReferenceRecord* record(const std::string& key, const std::string& name) {
  static const std::vector<ReferenceRecord> records = readReferenceFile("bias_normal.txt");
  for (const ReferenceRecord& r : records) {
    if (r.key() == key && r.fields.at(1) == name) return &r;
  }
  ADD_FAILURE() << "no reference record " << key << " " << name;
  return nullptr;
}

double score(const std::string& name) {
  const ReferenceRecord* r = record("score", name);
  return r != nullptr ? r->number(2) : kNaN;
}

// The residuals r = y - m (m = 1) and driver values of the window cases.
const double kResiduals[] = {0.3, -0.2, 0.5, 0.1, -0.4, 0.25, 0.05};
const double kInputs[] = {1, 0.5, 2, 0, 1.5, 1, 0.2};

// A table with a dummy row 0 and then one row per entry of `rows`: an index
// k >= 0 is a measured row with residual kResiduals[k % 7] and driver
// kInputs[k % 7]; -1 is a row without a measurement. forecastInputs add
// unmeasured rows at the end with those driver values.
std::string windowTable(const std::vector<int>& rows, const std::vector<double>& forecastInputs = {}) {
  std::string text = "t U Y M\n0 0 0 0\n";
  int t = 1;
  char line[160];
  for (int k : rows) {
    if (k < 0) {
      snprintf(line, sizeof line, "%d 0.7 NaN 1\n", t++);
    } else {
      snprintf(line, sizeof line, "%d %.17g %.17g 1\n", t++, kInputs[k % 7], 1 + kResiduals[k % 7]);
    }
    text += line;
  }
  for (double u : forecastInputs) {
    snprintf(line, sizeof line, "%d %.17g NaN 1\n", t++, u);
    text += line;
  }
  return text;
}

std::vector<int> firstResiduals(int n) {
  std::vector<int> rows;
  for (int k = 0; k < n; ++k) rows.push_back(k);
  return rows;
}

using Series = std::map<std::string, std::vector<double>>;

// Deviate sources for the series: pinned values and a count of the draws.
int drawn = 0;
int hotDraw = -1;  // the draw that returns 1 (the others return 0)
double unitDeviate(double mean, double sd) { return mean + sd * (drawn++ == hotDraw ? 1.0 : 0.0); }
double countingDeviate(double mean, double sd) { return mean + sd * 0.01 * ++drawn; }

class BiasNormalTest : public TableTest {
protected:
  void TearDown() override {
    bias::setDeviateSource(nullptr);
    bias::setMemoryLimit(0);
    TableTest::TearDown();
  }

  // The model on a table, with the window settings: sigma_b2 0.5, beta 0.1,
  // kappa 0.3, pi 0, sigma_e2 0.5, kappa_e 0.2, max_kernel_size 4, driver U.
  std::unique_ptr<kOSBiasIDARLikelihoodEvaluation> make(const std::string& text) {
    table = makeTable(text);
    std::unique_ptr<kOSBiasIDARLikelihoodEvaluation> model(new kOSBiasIDARLikelihoodEvaluation());
    model->initDefaultParams();
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setDataTable(table.get());
    model->sigmaB2 = 0.5;
    model->beta = 0.1;
    model->kappa = 0.3;
    model->sigmaE2 = 0.5;
    model->kappaE = 0.2;
    model->maxKernelSize = 4;
    model->driver = "U";
    return model;
  }
  double evaluateAll(kOSBiasIDARLikelihoodEvaluation& model) { return model.evaluate(1, table->numRows()); }

  std::unique_ptr<kOSDataTable> table;
};

// ---- scores ----------------------------------------------------------------------

TEST_F(BiasNormalTest, WindowedScoresMatchTheReference) {
  struct Case {
    const char* what;
    const char* key;
    std::vector<int> rows;
    double maxKernelSize, pi, lambda1;
    const char* driver;
  };
  const std::vector<int> seven = firstResiduals(7);
  const Case cases[] = {
      {"one window of four", "first4", firstResiduals(4), 4, 0, 1, "U"},
      {"the first full window only", "first5", firstResiduals(5), 4, 0, 1, "U"},
      {"one conditional term", "first6", firstResiduals(6), 4, 0, 1, "U"},
      {"two conditional terms", "first7", seven, 4, 0, 1, "U"},
      {"six in one window", "one_window_over6", firstResiduals(6), 6, 0, 1, "U"},
      {"max_kernel_size 2.9: W = 5", "first7", seven, 2.9, 0, 1, "U"},
      {"max_kernel_size -3: W = 5", "first7", seven, -3, 0, 1, "U"},
      {"max_kernel_size NaN: W = 5", "first7", seven, kNaN, 0, 1, "U"},
      {"max_kernel_size 10: one window", "one_window_over7", seven, 10, 0, 1, "U"},
      {"max_kernel_size 10.7: one window", "one_window_over7", seven, 10.7, 0, 1, "U"},
      {"max_kernel_size 1e300: one window", "one_window_over7", seven, 1e300, 0, 1, "U"},
      {"kappa to the power pi + 1", "pi1", seven, 4, 1, 1, "U"},
      {"Box-Cox residuals and Jacobian term", "lambda05", seven, 4, 0, 0.5, "U"},
      // Rows without a measurement are bridged, wherever they are.
      {"gap after the second residual", "first7", {0, 1, -1, 2, 3, 4, 5, 6}, 4, 0, 1, "U"},
      {"gap before the first residual", "first7", {-1, 0, 1, 2, 3, 4, 5, 6}, 4, 0, 1, "U"},
      {"gaps everywhere", "first7", {-1, 0, -1, 1, 2, -1, -1, 3, 4, 5, 6, -1}, 4, 0, 1, "U"},
      // Without a driver column every input counts as 0.
      {"no driver", "no_driver", seven, 4, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = make(windowTable(c.rows));
    model->maxKernelSize = c.maxKernelSize;
    model->pi = c.pi;
    model->lambda1 = c.lambda1;
    model->driver = c.driver;
    StdoutCapture capture;
    EXPECT_NEAR(evaluateAll(*model), score(c.key), kTolerance);
    EXPECT_NEAR(evaluateAll(*model), score(c.key), kTolerance);  // workspaces and Jacobian sum reused
    EXPECT_EQ(capture.release(), "");
  }
}

TEST_F(BiasNormalTest, OneWindowWithoutInputTerms) {
  // r = y - m = 0.3, -0.2, 0.5 on rows 1..3 (the program test scores the same).
  auto model = make("t U Y M\n0 0 0 0\n1 1 2.8 2.5\n2 2 2.55 2.75\n3 0 5.5 5\n");
  model->sigmaB2 = 1;
  model->beta = 1;
  model->kappa = 0;
  model->sigmaE2 = 0.5;
  model->kappaE = 0;
  model->maxKernelSize = 10;
  EXPECT_NEAR(evaluateAll(*model), score("one_window"), kTolerance);
}

TEST_F(BiasNormalTest, WindowLength) {
  struct Case {
    double maxKernelSize;
    int window;
  };
  const Case cases[] = {{2.9, 5},          {4, 5},        {5, 6},       {10, 11},       {10.7, 11},
                        {-3, 5},           {kNaN, 5},     {-1e300, 5},  {2147483645.5, 2147483646},
                        {2147483646.0, INT_MAX},          {1e300, INT_MAX},
                        {std::numeric_limits<double>::infinity(), INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxKernelSize);
    kOSBiasIDARLikelihoodEvaluation model;
    model.initDefaultParams();
    model.maxKernelSize = c.maxKernelSize;
    EXPECT_EQ(model.windowLength(), c.window);
  }
}

TEST_F(BiasNormalTest, SettingsOutsideTheirRangesFailSilently) {
  struct Case {
    const char* what;
    double beta, sigmaB2, sigmaE2, kappa, kappaE;
    bool scored;
  };
  const Case cases[] = {
      {"beta 10", 10, 0.5, 0.5, 0.3, 0.2, true},
      {"beta 0.001", 0.001, 0.5, 0.5, 0.3, 0.2, true},
      {"smallest variances, no input terms", 0.1, 1e-8, 1e-8, 0, 0, true},
      {"beta 20, the default", 20, 0.5, 0.5, 0.3, 0.2, false},
      {"beta 0.0009", 0.0009, 0.5, 0.5, 0.3, 0.2, false},
      {"beta 10.1", 10.1, 0.5, 0.5, 0.3, 0.2, false},
      {"sigma_e2 9e-9", 0.1, 0.5, 9e-9, 0.3, 0.2, false},
      {"sigma_b2 9e-9", 0.1, 9e-9, 0.5, 0.3, 0.2, false},
      {"kappa -1e-12", 0.1, 0.5, 0.5, -1e-12, 0.2, false},
      {"kappa_e -1e-12", 0.1, 0.5, 0.5, 0.3, -1e-12, false},
      {"beta NaN", kNaN, 0.5, 0.5, 0.3, 0.2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = make(windowTable(firstResiduals(7)));
    model->beta = c.beta;
    model->sigmaB2 = c.sigmaB2;
    model->sigmaE2 = c.sigmaE2;
    model->kappa = c.kappa;
    model->kappaE = c.kappaE;
    model->driver = "nosuch";  // the settings test comes before the driver
    StdoutCapture capture;
    const double result = evaluateAll(*model);
    const std::string printed = capture.release();
    if (c.scored) {
      EXPECT_TRUE(std::isfinite(result) && result != DBL_MAX) << result;
      EXPECT_NE(printed, "");
    } else {
      EXPECT_EQ(result, DBL_MAX);
      EXPECT_EQ(printed, "");
    }
  }
  // The defaults fail the test: beta must be set.
  auto defaults = make(windowTable(firstResiduals(3)));
  defaults->initDefaultParams();
  EXPECT_EQ(evaluateAll(*defaults), DBL_MAX);
}

TEST_F(BiasNormalTest, WindowsBeyondTheMinorsOverflowScoreNonFinite) {
  // Zero residuals, variances 1e-8, beta 10, all in one window: up to 37
  // steps the window inverts, from 38 its minors overflow and the score is
  // not a number (the evaluator reports a failed evaluation), not a finite
  // score of a wrong inverse.
  for (int n : {37, 38}) {
    SCOPED_TRACE(n);
    std::string text = "t U Y M\n0 0 0 0\n";
    for (int t = 1; t <= n; ++t) text += std::to_string(t) + " 0 1 1\n";
    auto model = make(text);
    model->sigmaB2 = model->sigmaE2 = 1e-8;
    model->beta = 10;
    model->kappa = model->kappaE = 0;
    model->maxKernelSize = 100;
    const double result = evaluateAll(*model);
    EXPECT_EQ(std::isfinite(result), n == 37) << result;
  }
}

TEST_F(BiasNormalTest, AWindowWhoseDeterminantUnderflowsStillScores) {
  // 40 zero residuals with variances 1e8 in one window: det P is below the
  // smallest double, its log is not: -(40 log(1/sqrt(2 pi)) + log det P / 2).
  std::string text = "t U Y M\n0 0 0 0\n";
  for (int t = 1; t <= 40; ++t) text += std::to_string(t) + " 0 1 1\n";
  auto model = make(text);
  model->sigmaB2 = model->sigmaE2 = 1e8;
  model->beta = 10;
  model->kappa = model->kappaE = 0;
  model->maxKernelSize = 40;
  const double logDetP = -764.5531169603964;  // tests/reference/bias_covariance.txt, logdetP_40_large
  EXPECT_NEAR(evaluateAll(*model), -(40 * -0.5 * std::log(2 * 3.14159265358979323846) + 0.5 * logDetP), 1e-9);
}

TEST_F(BiasNormalTest, WindowsBeyondTheMemoryLimitFailTheEvaluation) {
  // Seven residuals under a limit of 700 bytes. Windows of five hold two 5 x 5
  // and two 4 x 4 matrices (656 bytes) and are scored; one window of all
  // seven holds two 7 x 7 matrices (784 bytes) and fails the evaluation, with
  // one warning per model. Without the limit the same model scores both.
  auto model = make(windowTable(firstResiduals(7)));
  bias::setMemoryLimit(700);
  StdoutCapture capture;
  EXPECT_NEAR(evaluateAll(*model), score("first7"), kTolerance);
  model->maxKernelSize = 10;
  EXPECT_EQ(evaluateAll(*model), DBL_MAX);
  EXPECT_EQ(evaluateAll(*model), DBL_MAX);
  bias::setMemoryLimit(0);
  EXPECT_NEAR(evaluateAll(*model), score("one_window_over7"), kTolerance);
  model->maxKernelSize = 4;
  EXPECT_NEAR(evaluateAll(*model), score("first7"), kTolerance);
  EXPECT_EQ(capture.release(), "[Warning]: Likelihood window of the bias for M does not fit in memory (7 "
                               "residuals); its evaluations fail.\n");
}

TEST_F(BiasNormalTest, AMissingDriverCountsAsZeroAndWarnsOncePerModel) {
  auto model = make(windowTable(firstResiduals(7)));
  model->driver = "nosuch";
  StdoutCapture capture;
  EXPECT_NEAR(evaluateAll(*model), score("no_driver"), kTolerance);
  EXPECT_NEAR(evaluateAll(*model), score("no_driver"), kTolerance);
  Series series;
  model->createSampleSeries(&series);
  EXPECT_EQ(capture.release(),
            "[Warning]: Driver column \"nosuch\" for M does not exist; its values are taken as 0.\n");
}

TEST_F(BiasNormalTest, ARangeWithoutMeasurementsLeavesTheJacobianSumPending) {
  auto model = make(windowTable(firstResiduals(7)));
  model->lambda1 = 0.5;
  model->setLinkPredictiveMode(true);
  EXPECT_EQ(evaluateAll(*model), 0.0);
  model->setLinkPredictiveMode(false);
  EXPECT_NEAR(evaluateAll(*model), score("lambda05"), kTolerance);
}

// ---- settings and factory --------------------------------------------------------

TEST_F(BiasNormalTest, FactoryNamesAndSettings) {
  table = makeTable(windowTable(firstResiduals(3)));
  for (const char* name : {"Input-dependent Bias and Normal Error", "LogLikeliBIAS", "BIAS"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod(name));
    auto* model = dynamic_cast<kOSBiasIDARLikelihoodEvaluation*>(method.get());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isLogScale());
    EXPECT_TRUE(model->priorsApply());
    EXPECT_TRUE(model->wantsParams());
    const double defaults[] = {model->maxKernelSize, model->sigmaB2, model->beta,    model->kappa,
                               model->sigmaE2,       model->pi,      model->kappaE,  model->lambda1,
                               model->lambda2};
    EXPECT_EQ(std::vector<double>(std::begin(defaults), std::end(defaults)),
              (std::vector<double>{10, 1, 20, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(model->driver, "");
    EXPECT_EQ(model->jacobianSum, -DBL_MAX);
  }

  std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod("BIAS"));
  auto* model = static_cast<kOSBiasIDARLikelihoodEvaluation*>(method.get());
  model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
  model->setParameterStorage(nullptr);
  const std::multimap<std::string, std::string> settings = {
      {"max_kernel_size", "6"}, {"lambda_2", "0.5"}, {"lambda_1", "0.5"}, {"driver", "U"}, {"kappa_e", "0.2"},
      {"pi", "1"},              {"kappa", "0.3"},    {"sigma_e2", "0.4"}, {"beta", "2"},   {"sigma_b2", "3"}};
  StdoutCapture capture;
  model->setParams(settings);
  std::string expected;
  for (const char* key :
       {"sigma_b2", "beta", "sigma_e2", "kappa", "pi", "kappa_e", "lambda_1", "lambda_2", "max_kernel_size"}) {
    expected += std::string("No parameter storage to browse from.\nEvaluation parameter ") + key +
                " for M is static.\n";
  }
  EXPECT_EQ(capture.release(), expected);
  const double values[] = {model->maxKernelSize, model->sigmaB2, model->beta,   model->kappa,  model->sigmaE2,
                           model->pi,            model->kappaE,  model->lambda1, model->lambda2};
  EXPECT_EQ(std::vector<double>(std::begin(values), std::end(values)),
            (std::vector<double>{6, 3, 2, 0.3, 0.4, 1, 0.2, 0.5, 0.5}));
  EXPECT_EQ(model->driver, "U");
  EXPECT_EQ(model->sampleSeriesNames(),
            (std::vector<std::string>{"Y_M", "Ytr_M", "YB_M", "YBtr_M", "YBE_M", "YBEtr_M", "I_M"}));
}

// ---- sample series ---------------------------------------------------------------

TEST_F(BiasNormalTest, OneRowTableGivesSevenEmptySeries) {
  auto model = make("t U Y M\n0 1 2 3\n");
  Series series;
  model->createSampleSeries(&series);
  ASSERT_EQ(series.size(), 7u);
  for (const auto& entry : series) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

TEST_F(BiasNormalTest, ZeroDeviatesGiveThePosteriorMeanAndADecayingForecast) {
  const std::vector<double> forecast = {0.5, 1, 2};
  auto model = make(windowTable(firstResiduals(7), forecast));
  model->maxKernelSize = 10;
  drawn = 0;
  hotDraw = -1;
  bias::setDeviateSource(&unitDeviate);
  Series series;
  model->createSampleSeries(&series);
  EXPECT_EQ(drawn, 7 + 2 * 3);  // the posterior draw, then bias and noise per forecast row

  const std::vector<double> mean = record("mean", "seven")->numbers(2);
  const std::vector<double>& ytr = series["Ytr_M"];
  const std::vector<double>& ybtr = series["YBtr_M"];
  ASSERT_EQ(ybtr.size(), 10u);
  for (int q = 0; q < 7; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(ybtr[q] - ytr[q], mean[q], 1e-9);
    EXPECT_EQ(series["YBE_M"][q], 1 + kResiduals[q]);
    EXPECT_EQ(series["YBEtr_M"][q], 1 + kResiduals[q]);
    EXPECT_EQ(series["YB_M"][q], ybtr[q]);  // lambda_1 = 1: BC^-1(z) = z
    if (q >= 1) {
      const double b = ybtr[q] - ytr[q], previous = ybtr[q - 1] - ytr[q - 1];
      EXPECT_NEAR(series["I_M"][q],
                  (b - std::exp(-0.1) * previous) / std::sqrt(bias::jumpVarianceOfB(0.5, 0.1, 0.3, 0, kInputs[q])),
                  1e-12);
    }
  }
  EXPECT_EQ(series["I_M"][0], 0.0);
  for (int q = 7; q < 10; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(ybtr[q] - ytr[q], mean[6] * std::exp(-0.1 * (q - 6)), 1e-9);
    EXPECT_EQ(series["YBEtr_M"][q], ybtr[q]);  // no noise drawn
    EXPECT_NEAR(series["I_M"][q], 0.0, 1e-12);
  }
  EXPECT_EQ(series["Y_M"], std::vector<double>(10, 1.0));
}

TEST_F(BiasNormalTest, MeasuredRowsAfterAGapFillTheFirstPositions) {
  // The posterior covers the first n positions whatever rows hold the n
  // measurements. An unmeasured row 1 leaves residual 0 at position 0, the
  // last measured row has no position of its own, and the unmeasured row's
  // driver value moves to the forecast: the same draw as a leading block
  // whose residuals are 0, 0.3, -0.2, 0.5.
  bias::setDeviateSource(&unitDeviate);
  hotDraw = -1;
  Series gapSeries, blockSeries;
  make(windowTable({-1, 0, 1, 2, 3}))->createSampleSeries(&gapSeries);
  make("t U Y M\n0 0 0 0\n1 1 1 1\n2 0.5 1.3 1\n3 2 0.8 1\n4 0 1.5 1\n5 0.7 NaN 1\n")
      ->createSampleSeries(&blockSeries);
  for (int q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(gapSeries["YBtr_M"][q], blockSeries["YBtr_M"][q], 1e-12);
    EXPECT_NEAR(gapSeries["I_M"][q], blockSeries["I_M"][q], 1e-9);
  }
  EXPECT_EQ(gapSeries["YBE_M"][0], 0.0);  // no measurement at position 0
  EXPECT_EQ(gapSeries["YBE_M"][1], 1.3);
}

TEST_F(BiasNormalTest, ForecastRowsDrawTheBiasThenTheNoise) {
  const std::vector<double> forecast = {0.5, 1, 2};
  auto model = make(windowTable(firstResiduals(2), forecast));
  drawn = 0;
  bias::setDeviateSource(&countingDeviate);  // draw i (from 1) is 0.01 i
  Series series;
  model->createSampleSeries(&series);
  EXPECT_EQ(drawn, 2 + 2 * 3);
  const std::vector<double>& ytr = series["Ytr_M"];
  double previous = series["YBtr_M"][1] - ytr[1];
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const int q = 2 + g;
    const double v = bias::jumpVarianceOfB(0.5, 0.1, 0.3, 0, forecast[g]);
    const double b = previous * std::exp(-0.1) + std::sqrt(v) * 0.01 * (3 + 2 * g);
    const double e = std::sqrt(bias::varianceOfE(forecast[g], 0.5, 0.2)) * 0.01 * (4 + 2 * g);
    EXPECT_NEAR(series["YBtr_M"][q] - ytr[q], b, 1e-12);
    EXPECT_NEAR(series["YBEtr_M"][q] - ytr[q], b + e, 1e-12);
    EXPECT_NEAR(series["I_M"][q], 0.01 * (3 + 2 * g), 1e-12);
    previous = series["YBtr_M"][q] - ytr[q];
  }
}

TEST_F(BiasNormalTest, PosteriorDrawsUseTheNearestPositiveSemidefiniteFactor) {
  // The deviate factor L of the windowed posterior M, read column by column
  // through unit deviates: b(e_k) - b(0) = L e_k. L L^T must equal M, or M with
  // its negative eigenvalues set to 0 when M is not positive definite.
  struct Case {
    const char* name;
    int rows;
    double maxKernelSize, sigmaB2, kappa, sigmaE2, kappaE;
    bool positiveDefinite;
  };
  const Case cases[] = {
      {"even13", 13, 5, 0.5, 0.3, 0.5, 0.2, false},  // W = 6: zero diagonal from 2 W + 1 rows
      {"even12", 12, 5, 0.5, 0.3, 0.5, 0.2, true},
      {"odd20", 20, 10, 1, 0, 1, 0, false},  // W = 11: smallest eigenvalue -1.6e-3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReferenceRecord* ref = record("factor", c.name);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(record("eigenvalue", c.name)->number(2) > 0, c.positiveDefinite);
    auto model = make(windowTable(firstResiduals(c.rows)));
    model->maxKernelSize = c.maxKernelSize;
    model->sigmaB2 = c.sigmaB2;
    model->kappa = c.kappa;
    model->sigmaE2 = c.sigmaE2;
    model->kappaE = c.kappaE;
    bias::setDeviateSource(&unitDeviate);
    auto drawBias = [&](int hot) {
      drawn = 0;
      hotDraw = hot;
      Series series;
      model->createSampleSeries(&series);
      Eigen::VectorXd b(c.rows);
      for (int q = 0; q < c.rows; ++q) b[q] = series["YBtr_M"][q] - series["Ytr_M"][q];
      return b;
    };
    StdoutCapture capture;
    const Eigen::VectorXd mean = drawBias(-1);
    Eigen::MatrixXd factor(c.rows, c.rows);
    for (int k = 0; k < c.rows; ++k) factor.col(k) = drawBias(k) - mean;
    const std::string printed = capture.release();

    ASSERT_TRUE(factor.allFinite());
    const Eigen::MatrixXd product = factor * factor.transpose();
    const std::vector<double> expected = ref->numbers(3);
    for (int i = 0; i < c.rows; ++i)
      for (int j = 0; j < c.rows; ++j) EXPECT_NEAR(product(i, j), expected[i * c.rows + j], 1e-9) << i << "," << j;
    if (c.positiveDefinite) {
      // Where the factorisation succeeds the factor is M's lower Cholesky
      // factor, and deviate k moves only positions k and later: a square
      // root, or deviates taken in another order, would mix them.
      for (int i = 0; i < c.rows; ++i) {
        EXPECT_GT(factor(i, i), 0.0) << i;
        for (int j = i + 1; j < c.rows; ++j) EXPECT_EQ(factor(i, j), 0.0) << i << "," << j;
      }
    }

    // An even window writes its warning on every call (rows + 1 calls); the
    // fallback warns once per model.
    std::string warnings;
    const int W = model->windowLength();
    for (int call = 0; call <= c.rows; ++call) {
      if (W % 2 == 0 && W < c.rows) warnings += "[Warning]: Matrix inflation requires odd size.\n";
      if (!c.positiveDefinite && call == 0) {
        warnings += "[Warning]: Posterior covariance of the bias for M is not positive definite; its negative "
                    "eigenvalues are set to 0.\n";
      }
    }
    EXPECT_EQ(printed, warnings);
  }
}

TEST_F(BiasNormalTest, APosteriorBeyondTheMemoryLimitLeavesItsDrawsNaN) {
  // The posterior holds at most four n x n matrices: 1152 bytes for six
  // measured rows, 1568 for seven. Under a limit of 1200 bytes six are drawn;
  // seven are not, and their series keep their lengths so that series files
  // stay aligned: the simulation and the measurements as they are, the bias,
  // its forecast and its innovations NaN (the first innovation is 0 by
  // definition). Without the limit the same model draws again.
  const std::vector<double> forecast = {0.5, 1, 2};
  bias::setMemoryLimit(1200);
  Series six;
  make(windowTable(firstResiduals(6), forecast))->createSampleSeries(&six);
  for (const auto& entry : six) {
    ASSERT_EQ(entry.second.size(), 9u) << entry.first;
    for (double v : entry.second) EXPECT_TRUE(std::isfinite(v)) << entry.first;
  }

  auto model = make(windowTable(firstResiduals(7), forecast));
  StdoutCapture capture;
  Series refused, again, drawn;
  model->createSampleSeries(&refused);
  model->createSampleSeries(&again);
  bias::setMemoryLimit(0);
  model->createSampleSeries(&drawn);
  EXPECT_EQ(capture.release(), "[Warning]: Posterior covariance of the bias for M does not fit in memory (7 "
                               "measured rows); the series drawn from it are NaN.\n");

  ASSERT_EQ(refused.size(), 7u);
  for (const auto& entry : refused) ASSERT_EQ(entry.second.size(), 10u) << entry.first;
  for (const auto& entry : drawn) {
    for (double v : entry.second) EXPECT_TRUE(std::isfinite(v)) << entry.first;
  }
  EXPECT_EQ(refused["Y_M"], drawn["Y_M"]);
  EXPECT_EQ(refused["Ytr_M"], drawn["Ytr_M"]);
  for (int q = 0; q < 10; ++q) {
    SCOPED_TRACE(q);
    for (const char* name : {"YB_M", "YBtr_M"}) EXPECT_TRUE(std::isnan(refused[name][q])) << name;
    for (const char* name : {"YBE_M", "YBEtr_M"}) {
      if (q < 7) {
        EXPECT_EQ(refused[name][q], drawn[name][q]) << name;
      } else {
        EXPECT_TRUE(std::isnan(refused[name][q])) << name;
      }
    }
    if (q == 0) {
      EXPECT_EQ(refused["I_M"][q], 0.0);
    } else {
      EXPECT_TRUE(std::isnan(refused["I_M"][q]));
    }
  }
}

TEST_F(BiasNormalTest, PredictiveSeriesDrawAfreshAroundAFixedSimulation) {
  auto model = make(windowTable(firstResiduals(4), {0.5}));
  model->setLinkPredictiveMode(true);
  Series first, second;
  model->createSampleSeries(&first);
  model->createSampleSeries(&second);
  for (const char* name : {"Y_M", "Ytr_M"}) EXPECT_EQ(first[name], second[name]) << name;
  for (const char* name : {"YB_M", "YBtr_M", "YBE_M", "YBEtr_M", "I_M"}) {
    ASSERT_EQ(first[name].size(), 5u) << name;
    for (size_t q = 0; q < 5; ++q) EXPECT_NE(first[name][q], second[name][q]) << name << " " << q;
  }
}

}  // namespace
