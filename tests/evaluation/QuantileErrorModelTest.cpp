// The quantile-normal and quantile error models: their names, settings and
// probabilities, scores against independent reference values, the start
// index under a limit of quantification, the Jacobian term of the
// quantile-normal model, and the sample series of both.
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSQuantileLikelihoodEvaluation.h"
#include "evaluation/kOSQuantileNormalLikelihoodEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/statistics.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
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

typedef std::multimap<std::string, std::string> Settings;
typedef std::map<std::string, std::vector<double>> SeriesMap;

const double kImpossible = 1.7797162035136925e308;  // 0.99 * DBL_MAX

double reference(const std::string& key, size_t field = 1) {
  for (const ReferenceRecord& r : readReferenceFile("quantile_scores.txt")) {
    if (r.key() == key) return r.number(field);
  }
  ADD_FAILURE() << "no reference value " << key;
  return NAN;
}

// The scores agree to rounding; the interval masses use the same ten-digit
// sqrt(2) on both sides.
void expectScore(double score, double expected) {
  if (std::fabs(expected) > 1e300) {
    EXPECT_EQ(score, expected);  // the failure values are exact
  } else {
    EXPECT_NEAR(score, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
  }
}

// k * spacing + 0.5 for k = from .. to, as the models compute it.
std::vector<double> steps(double spacing, int from, int to) {
  std::vector<double> p;
  for (int k = from; k <= to; ++k) p.push_back(k * spacing + 0.5);
  return p;
}

const std::vector<double> kDefaultProbabilities = steps(0.475, -1, 1);

// Row 0 is a starting point that must never count: its values would move
// every quantile.
const double kMeasured[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const double kModelled[] = {1.5, 2.5, 3, 4, 5, 6.5, 7, 8, 9, 11};

class QuantileModelTest : public TableTest {
protected:
  // A table t, Y (measured), M (modelled), N (no measurements) with row 0
  // holding 100 everywhere and rows 1..count from the arrays.
  void makeFixture(const double* y, const double* m, int count = 10) {
    std::string text = "t Y M N\n0 100 100 NaN\n";
    char line[120];
    for (int i = 0; i < count; ++i) {
      snprintf(line, sizeof line, "%d %.17g %.17g NaN\n", i + 1, y[i], m[i]);
      text += line;
    }
    table = makeTable(text);
  }

  // A model from the factory comparing M with `measured`, without a store.
  template <class Model>
  std::unique_ptr<Model> make(const char* method, const char* measured = "Y") {
    std::unique_ptr<Model> model(dynamic_cast<Model*>(createEvalMethod(method)));
    EXPECT_NE(model, nullptr);
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", measured));
    model->setDataTable(table.get());
    return model;
  }
  template <class Model>
  std::unique_ptr<Model> make(const char* method, const Settings& settings) {
    auto model = make<Model>(method);
    StdoutCapture capture;  // the settings messages
    model->setParams(settings);
    return model;
  }

  std::unique_ptr<kOSDataTable> table;
};

// ---- factory, settings, probabilities ----------------------------------------------

// Each name gives a Model with the defaults of its settings.
template <class Model>
void checkFactoryNames(const std::vector<const char*>& names) {
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod(name));
    auto* model = dynamic_cast<Model*>(method.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->quantSpacing, 0.475);
    EXPECT_EQ(model->probabilities, kDefaultProbabilities);
    EXPECT_EQ(model->sigma, 1.0);
    EXPECT_EQ(model->lambda1, 1.0);
    EXPECT_EQ(model->lambda2, 0.0);
    EXPECT_EQ(model->loq, -DBL_MAX);
    EXPECT_EQ(model->jacobianSum, -DBL_MAX);
    EXPECT_TRUE(model->wantsParams() && model->isLogScale() && model->priorsApply());
  }
}

TEST(QuantileModelFactory, KnowsTheNamesAndSetsTheDefaults) {
  checkFactoryNames<kOSQuantileNormalLikelihoodEvaluation>(
      {"Quantile Normal Error", "LogLikeliQuantileNormal", "QuantileNormal", "QuantNormal", "QNormal"});
  checkFactoryNames<kOSQuantileLikelihoodEvaluation>({"Quantile Error", "LogLikeliQuantile", "Quantile", "Quant", "Q"});
  for (const char* name : {"qnormal", "Quantile normal error", "q", "Quantile ", "QuantileError"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(createEvalMethod(name), nullptr);
  }
}

TEST_F(QuantileModelTest, SettingsAreReadInTheirOrder) {
  makeFixture(kMeasured, kModelled);
  kOSParameterManager store;
  const Settings settings = {{"quantspacing", "0.25"}, {"LOQ", "2"}, {"lambda_2", "3"},
                             {"lambda_1", "0.5"},      {"sigma", "4"}};
  {
    auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal");
    model->setParameterStorage(&store);
    StdoutCapture capture;
    model->setParams(settings);
    EXPECT_EQ(capture.text(),
              "Evaluation parameter sigma for M is static.\n"
              "Evaluation parameter lambda_1 for M is static.\n"
              "Evaluation parameter lambda_2 for M is static.\n"
              "Evaluation parameter LOQ for M is static.\n"
              "Evaluation parameter quantspacing for M is static.\n");
    EXPECT_EQ(model->sigma, 4.0);
    EXPECT_EQ(model->lambda1, 0.5);
    EXPECT_EQ(model->lambda2, 3.0);
    EXPECT_EQ(model->loq, 2.0);
    EXPECT_EQ(model->probabilities, steps(0.25, -1, 1));
  }
  {
    // The quantile model reads no lambdas: they stay 1 and 0.
    auto model = make<kOSQuantileLikelihoodEvaluation>("Q");
    model->setParameterStorage(&store);
    StdoutCapture capture;
    model->setParams(settings);
    EXPECT_EQ(capture.text(),
              "Evaluation parameter sigma for M is static.\n"
              "Evaluation parameter LOQ for M is static.\n"
              "Evaluation parameter quantspacing for M is static.\n");
    EXPECT_EQ(model->lambda1, 1.0);
    EXPECT_EQ(model->lambda2, 0.0);
    EXPECT_EQ(model->loq, 2.0);
    EXPECT_EQ(model->probabilities, steps(0.25, -1, 1));
  }
}

// The probabilities of a spacing given in the settings, the same for both
// models. A spacing that cannot give a sensible list (not positive, NaN, or
// so small that the count has no integer value or runs into the millions)
// counts as the default; +inf is a spacing above 0.5 like any other.
template <class Model>
void checkProbabilities(const char* method, kOSDataTable* table) {
  struct Case {
    const char* text;   // static setting; null: NaN through the store
    double spacing;     // the field afterwards
    std::vector<double> probabilities;
  };
  const Case cases[] = {
      {"0.475", 0.475, kDefaultProbabilities},
      {"0.25", 0.25, steps(0.25, -1, 1)},
      {"0.2", 0.2, steps(0.2, -2, 2)},
      {"0.1", 0.1, steps(0.1, -4, 4)},
      {"0.5", 0.5, {0.5}},
      {"0.6", 0.6, {0.5}},
      {"1e400", HUGE_VAL, {0.5}},
      {"0", 0.475, kDefaultProbabilities},
      {"-1", 0.475, kDefaultProbabilities},
      {"1e-7", 0.475, kDefaultProbabilities},
      {nullptr, 0.475, kDefaultProbabilities},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "NaN, dynamic");
    std::unique_ptr<Model> model(dynamic_cast<Model*>(createEvalMethod(method)));
    model->setComparisonLink(kOSComparisonLink(table, "M", "Y"));
    kOSParameterManager store;
    if (!c.text) store.initParam("quantspacing", "", NAN);
    model->setParameterStorage(&store);
    StdoutCapture capture;
    model->setParams(c.text ? Settings{{"quantspacing", c.text}} : Settings{});
    EXPECT_EQ(model->quantSpacing, c.spacing);
    EXPECT_EQ(model->probabilities, c.probabilities);
    // Set directly, an unusable spacing cannot make populateProbs misbehave either.
    model->quantSpacing = c.text ? strtod(c.text, nullptr) : NAN;
    model->populateProbs();
    EXPECT_EQ(model->probabilities, c.probabilities);
  }
}

TEST_F(QuantileModelTest, TheSpacingGivesTheProbabilities) {
  makeFixture(kMeasured, kModelled);
  {
    SCOPED_TRACE("quantile-normal");
    checkProbabilities<kOSQuantileNormalLikelihoodEvaluation>("QNormal", table.get());
  }
  {
    SCOPED_TRACE("quantile");
    checkProbabilities<kOSQuantileLikelihoodEvaluation>("Q", table.get());
  }
}

TEST_F(QuantileModelTest, ADynamicSpacingKeepsTheProbabilitiesOfTheSettings) {
  makeFixture(kMeasured, kModelled);
  kOSParameterManager store;
  store.initParam("quantspacing", "M", 0.25);
  auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal");
  model->setParameterStorage(&store);
  StdoutCapture capture;
  model->setParams({});
  EXPECT_EQ(model->probabilities, steps(0.25, -1, 1));
  store.setValueForParam(0.1, "quantspacing", "M");
  model->updateDynamicParams();
  EXPECT_EQ(model->quantSpacing, 0.1);
  EXPECT_EQ(model->probabilities, steps(0.25, -1, 1));
}

// ---- scores -------------------------------------------------------------------------

TEST_F(QuantileModelTest, ScoresMatchTheReference) {
  const double tied[] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  struct Case {
    const char* name;  // reference keys quantnormal_<name> and quantile_<name>
    Settings settings;
    const double* measured;
    const double* modelled;
    bool quantile;  // the quantile model has this case too
  };
  const Case cases[] = {
      {"defaults", {}, kMeasured, kModelled, true},
      {"sigma05", {{"sigma", "0.5"}}, kMeasured, kModelled, true},
      {"spacing06", {{"quantspacing", "0.6"}}, kMeasured, kModelled, true},
      {"spacing025", {{"quantspacing", "0.25"}}, kMeasured, kModelled, true},
      {"spacing01", {{"quantspacing", "0.1"}}, kMeasured, kModelled, true},
      // LOQ equal to the middle measured quantile: it is not above it, so
      // scoring starts at index 1.
      {"loq55", {{"LOQ", "5.5"}}, kMeasured, kModelled, true},
      // Below every quantile, between the first two, equal to the last: index 0.
      {"loq1", {{"LOQ", "1"}}, kMeasured, kModelled, true},
      {"loq549", {{"LOQ", "5.49"}}, kMeasured, kModelled, true},
      {"loq9775", {{"LOQ", "9.775"}}, kMeasured, kModelled, true},
      {"tied", {}, tied, kModelled, true},
      {"flat", {}, kMeasured, tied, true},
      {"lambda05", {{"lambda_1", "0.5"}}, kMeasured, kModelled, false},
      {"lambda0", {{"lambda_1", "0"}}, kMeasured, kModelled, false},
      {"lambda05_loq55", {{"lambda_1", "0.5"}, {"LOQ", "5.5"}}, kMeasured, kModelled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFixture(c.measured, c.modelled);
    auto normal = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", c.settings);
    const double expected = reference(std::string("quantnormal_") + c.name);
    StdoutCapture capture;
    expectScore(normal->evaluate(1, 11), expected);
    // The cached Jacobian sum serves the next evaluation unchanged.
    expectScore(normal->evaluate(1, 11), expected);
    EXPECT_EQ(capture.text(), "");
    if (c.quantile) {
      auto quantile = make<kOSQuantileLikelihoodEvaluation>("Q", c.settings);
      expectScore(quantile->evaluate(1, 11), reference(std::string("quantile_") + c.name));
    }
  }
  // sigma scales the quantile model's variance: sigma 4 doubles each spread.
  makeFixture(kMeasured, kModelled);
  expectScore(make<kOSQuantileLikelihoodEvaluation>("Q", {{"sigma", "4"}})->evaluate(1, 11),
              reference("quantile_sigma4"));
}

// The quantile-normal model answers an interval without mass (NaN included)
// and an infinite log density with its impossible-point score, which the
// evaluator counts as a score; a NaN log density, and any term of the
// quantile model, is left to the evaluator, which fails it.
TEST_F(QuantileModelTest, ImpossiblePointsAndNaNTerms) {
  const double huge[] = {1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308};
  const double hugeBelow[] = {-1e308, -1e308, -1e308, -1e308, -1e308, -1e308, -1e308, -1e308, -1e308, -1e308};
  struct Case {
    const char* name;
    const double* measured;
    const double* modelled;
    double sigma;
    const char* spacing;
    bool impossible;  // else NaN
  };
  const Case cases[] = {
      {"sigma NaN: no interval mass", kMeasured, kModelled, NAN, "0.475", true},
      // A single probability: the interval is the whole line (mass 1), so
      // only the log density decides.
      {"sigma inf: log density -inf", kMeasured, kModelled, HUGE_VAL, "0.6", true},
      {"residual beyond DBL_MAX: log density -inf", huge, hugeBelow, 1.0, "0.6", true},
      {"sigma 0: masses 1, log density NaN", kMeasured, kModelled, 0.0, "0.475", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFixture(c.measured, c.modelled);
    auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"quantspacing", c.spacing}});
    model->sigma = c.sigma;
    const double score = model->evaluate(1, 11);
    if (c.impossible) {
      EXPECT_EQ(score, kImpossible);
    } else {
      EXPECT_TRUE(std::isnan(score)) << score;
    }
  }
  makeFixture(kMeasured, kModelled);
  for (double sigma : {0.0, -1.0, double(NAN)}) {
    SCOPED_TRACE(sigma);
    auto quantile = make<kOSQuantileLikelihoodEvaluation>("Q");
    quantile->sigma = sigma;
    EXPECT_TRUE(std::isnan(quantile->evaluate(1, 11)));
  }
}

TEST_F(QuantileModelTest, RowsOutsideTheTableAreNotScored) {
  makeFixture(kMeasured, kModelled);
  auto normal = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal");
  auto quantile = make<kOSQuantileLikelihoodEvaluation>("Q");
  expectScore(normal->evaluate(-5, 11), normal->evaluate(0, 11));
  expectScore(normal->evaluate(1, 40), reference("quantnormal_defaults"));
  expectScore(quantile->evaluate(1, 40), reference("quantile_defaults"));
}

TEST_F(QuantileModelTest, TheJacobianCountsTheScoredMeasuredQuantiles) {
  // lambda_1 = 0.5 from index 1 on: J = log qy_1 + log qy_2 of the Box-Cox
  // quantiles (the measured quantiles, not the rows).
  makeFixture(kMeasured, kModelled);
  auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"lambda_1", "0.5"}, {"LOQ", "5.5"}});
  model->evaluate(1, 11);
  auto bc = [](double x) { return (std::sqrt(x) - 1) / 0.5; };
  const double qy1 = (bc(5) + bc(6)) / 2;
  const double qy2 = bc(9) + 0.775 * (bc(10) - bc(9));
  EXPECT_NEAR(model->jacobianSum, std::log(qy1) + std::log(qy2), 1e-12);
}

TEST_F(QuantileModelTest, ANonPositiveMeasuredQuantileWarnsOnceAndLeavesJZero) {
  // At lambda_1 = 0 the first measured quantile of y = 0 .. 9 is a log value
  // far below 0, and its Jacobian value log(qy_0 + lambda_2) is undefined.
  double y[10], m[10];
  for (int i = 0; i < 10; ++i) y[i] = i, m[i] = i + 0.5;
  makeFixture(y, m);
  auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"lambda_1", "0"}});
  StdoutCapture capture;
  expectScore(model->evaluate(1, 11), reference("quantnormal_lambda0_zero"));
  model->evaluate(1, 11);
  EXPECT_EQ(capture.release(),
            "[Warning]: Measurement quantile (Y=-549.007224 at index 0) is not strictly positive after adding "
            "lambda_2, so cannot account for lambda_1 in likelihood.\n");
  EXPECT_EQ(model->jacobianSum, 0.0);
}

TEST_F(QuantileModelTest, WithoutMeasurementsTheScoreFailsAndJStaysPending) {
  makeFixture(kMeasured, kModelled);
  struct Case {
    const char* name;
    const char* measured;
    bool predictive;
  };
  const Case cases[] = {{"every measurement NaN", "N", false}, {"predictive mode", "Y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto normal = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", c.measured);
    auto quantile = make<kOSQuantileLikelihoodEvaluation>("Q", c.measured);
    normal->lambda1 = 0.5;
    normal->setLinkPredictiveMode(c.predictive);
    quantile->setLinkPredictiveMode(c.predictive);
    StdoutCapture capture;
    EXPECT_EQ(normal->evaluate(1, 11), kImpossible);
    EXPECT_EQ(quantile->evaluate(1, 11), DBL_MAX);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(normal->jacobianSum, -DBL_MAX);
    // With measurements, the same object scores as a fresh one.
    normal->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    expectScore(normal->evaluate(1, 11), reference("quantnormal_lambda05"));
  }
}

// ---- sample series ------------------------------------------------------------------

TEST_F(QuantileModelTest, SeriesNamesAndLengths) {
  makeFixture(kMeasured, kModelled);
  auto normal = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"lambda_1", "0.5"}, {"quantspacing", "0.2"}});
  auto quantile = make<kOSQuantileLikelihoodEvaluation>("Q", {{"quantspacing", "0.2"}});
  EXPECT_EQ(normal->sampleSeriesNames(),
            (std::vector<std::string>{"Q_M", "Qtr_M", "QE_M", "QEtr_M", "Y_M", "Ytr_M"}));
  EXPECT_EQ(quantile->sampleSeriesNames(), (std::vector<std::string>{"Q_M", "QE_M", "Y_M"}));

  SeriesMap series = {{"Q_M", {7}}, {"other", {1}}};
  normal->createSampleSeries(&series);
  EXPECT_EQ(table->pos(), -1);
  ASSERT_EQ(series.size(), 7u);
  EXPECT_EQ(series["other"], std::vector<double>{1});
  // Every row after the first, whatever its measurement.
  EXPECT_EQ(series["Y_M"], std::vector<double>(kModelled, kModelled + 10));
  ASSERT_EQ(series["Ytr_M"].size(), 10u);
  EXPECT_DOUBLE_EQ(series["Ytr_M"][9], (std::sqrt(11.0) - 1) / 0.5);
  for (const char* name : {"Q_M", "Qtr_M", "QE_M", "QEtr_M"}) {
    EXPECT_EQ(series[name].size(), 5u) << name;
  }
  // Q_ at p = 0.5: halfway between 5 and 6.5.
  EXPECT_DOUBLE_EQ(series["Q_M"][2], 5.75);
  auto bc = [](double x) { return (std::sqrt(x) - 1) / 0.5; };
  EXPECT_DOUBLE_EQ(series["Qtr_M"][2], (bc(5) + bc(6.5)) / 2);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_NEAR(series["QE_M"][j], std::pow(0.5 * series["QEtr_M"][j] + 1, 2.0), 1e-12);
    if (j > 0) {
      EXPECT_LE(series["QEtr_M"][j - 1], series["QEtr_M"][j]);
    }
  }

  SeriesMap plain;
  quantile->createSampleSeries(&plain);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain["Y_M"], std::vector<double>(kModelled, kModelled + 10));
  EXPECT_EQ(plain["Q_M"].size(), 5u);
  EXPECT_EQ(plain["QE_M"].size(), 5u);
  EXPECT_DOUBLE_EQ(plain["Q_M"][2], 5.75);

  normal->createSampleSeries(nullptr);  // nothing to fill
  quantile->createSampleSeries(nullptr);
}

// Mean and standard deviation of element j over many series.
struct Moments {
  double mean, sd;
};
Moments momentsOf(const std::vector<std::vector<double>>& draws, size_t j) {
  double sum = 0, squares = 0;
  for (const auto& d : draws) sum += d[j];
  const double mean = sum / draws.size();
  for (const auto& d : draws) squares += (d[j] - mean) * (d[j] - mean);
  return {mean, std::sqrt(squares / (draws.size() - 1))};
}

TEST_F(QuantileModelTest, QuantileNormalRealisationsScatterAroundTheModelledQuantiles) {
  // The quantiles lie many sigma apart, so the ordering hardly truncates and
  // each QEtr_j is close to normal around Qtr_j with sd sigma = 0.1. Over
  // 5,000 series the standard error of a mean is 0.1 / sqrt(5000) = 0.0014
  // (0.01 is seven of them) and that of an sd 1 % of it (6 % is six).
  makeFixture(kMeasured, kModelled);
  auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"sigma", "0.1"}});
  srand(2305);  // the truncated draws come from the process-wide generator
  const int calls = 5000;
  std::vector<std::vector<double>> draws;
  SeriesMap series;
  for (int i = 0; i < calls; ++i) {
    model->createSampleSeries(&series);
    draws.push_back(series["QEtr_M"]);
  }
  const std::vector<double>& qtr = series["Qtr_M"];
  ASSERT_EQ(qtr.size(), 3u);
  for (size_t j = 0; j < qtr.size(); ++j) {
    SCOPED_TRACE(j);
    const Moments m = momentsOf(draws, j);
    EXPECT_NEAR(m.mean, qtr[j], 0.01);
    EXPECT_NEAR(m.sd, 0.1, 0.006);
  }
}

TEST_F(QuantileModelTest, QuantileRealisationsHaveTheSpreadEvaluateUses) {
  // QE_j is normal around Q_j with sd sqrt(sigma p (1 - p) / f^2); the
  // variance itself taken as the sd (3.11, 16.2, 5.92) is far outside 5 %.
  // Over 8,000 series the standard error of an sd is 1 / sqrt(16000) = 0.8 %
  // of it, so 5 % is six of them; the means get six standard errors too.
  makeFixture(kMeasured, kModelled);
  auto model = make<kOSQuantileLikelihoodEvaluation>("Q");
  model->normalDistribution.reseed(2306);
  const int calls = 8000;
  std::vector<std::vector<double>> draws;
  SeriesMap series;
  for (int i = 0; i < calls; ++i) {
    model->createSampleSeries(&series);
    draws.push_back(series["QE_M"]);
  }
  const std::vector<double>& q = series["Q_M"];
  ASSERT_EQ(q.size(), 3u);
  for (size_t j = 0; j < q.size(); ++j) {
    SCOPED_TRACE(j);
    const double spread = reference("quantile_spread", j + 1);
    const Moments m = momentsOf(draws, j);
    EXPECT_NEAR(m.mean, q[j], 6 * spread / std::sqrt(double(calls)));
    EXPECT_NEAR(m.sd, spread, 0.05 * spread);
  }
}

TEST_F(QuantileModelTest, QuantileRealisationsWithoutADensityAreNaN) {
  const double flat[] = {3, 3, 3, 3};
  struct Case {
    const char* name;
    const double* modelled;
    int rows;  // after the first
  };
  const Case cases[] = {{"no row after the first", kModelled, 0},
                        {"one row after the first", kModelled, 1},
                        {"no spread", flat, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFixture(kMeasured, c.modelled, c.rows);
    auto model = make<kOSQuantileLikelihoodEvaluation>("Q");
    SeriesMap series;
    model->createSampleSeries(&series);
    EXPECT_EQ(series["Y_M"].size(), size_t(c.rows));
    EXPECT_EQ(series["Q_M"].size(), 3u);
    ASSERT_EQ(series["QE_M"].size(), 3u);
    for (double v : series["QE_M"]) EXPECT_TRUE(std::isnan(v));
  }
}

TEST_F(QuantileModelTest, AQuantileNormalSeriesWithoutSpreadIsTheModelledQuantiles) {
  makeFixture(kMeasured, kModelled);
  auto model = make<kOSQuantileNormalLikelihoodEvaluation>("QNormal", {{"sigma", "0"}, {"quantspacing", "0.1"}});
  SeriesMap series;
  model->createSampleSeries(&series);
  EXPECT_EQ(series["QEtr_M"].size(), 9u);
  EXPECT_EQ(series["QEtr_M"], series["Qtr_M"]);
  EXPECT_EQ(series["QE_M"], series["Q_M"]);
}

}  // namespace
