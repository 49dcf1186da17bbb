// The error-model base: the factory's name table, the default settings, the
// static and dynamic settings rule with its messages.
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

namespace {

// Checks the error-model base class: how the factory maps names to models, the defaults and flags
// each model starts with, and how settings are chosen from a settings map or the parameter store.
// A setting found in the store becomes dynamic: it is listed under a key of its name plus the
// modelled column, and it is copied into its field only when updateDynamicParams runs. Settings
// with no store entry are read once from the leading decimal number of their text. Each choice
// prints one line, so the tests capture stdout and compare it line by line.
typedef std::multimap<std::string, std::string> Settings;

TEST(ErrorModelFactory, KnowsTheExactNames) {
  const char* nsNames[] = {"Nash-Sutcliffe", "NS", "NSBoxCox"};
  const char* normalNames[] = {"Normal Error", "LogLikeliNormal", "Normal"};
  for (const char* name : nsNames) {
    SCOPED_TRACE(name);
    std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod(name));
    EXPECT_NE(dynamic_cast<kOSNSBoxCoxEvaluation*>(method.get()), nullptr);
  }
  for (const char* name : normalNames) {
    SCOPED_TRACE(name);
    std::unique_ptr<kOSEvaluatorMethod> method(createEvalMethod(name));
    EXPECT_NE(dynamic_cast<kOSNormalLikelihoodEvaluation*>(method.get()), nullptr);
  }
  // Case-sensitive, no trimming, nothing printed.
  StdoutCapture capture;
  // Names must match exactly: different case, a leading or trailing space, the empty string or an
  // unlisted name all give null without printing anything.
  const char* unknown[] = {"normal", "NORMAL", " Normal", "Normal ", "ns", "Nash-sutcliffe", "", "Gauss"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    EXPECT_EQ(createEvalMethod(name), nullptr);
  }
  EXPECT_EQ(capture.text(), "");
}

TEST(ErrorModelFactory, SetsTheDefaultsAndFlags) {
  std::unique_ptr<kOSEvaluatorMethod> ns(createEvalMethod("NS"));
  std::unique_ptr<kOSEvaluatorMethod> normal(createEvalMethod("Normal"));
  // These static_casts depend on "NS" and "Normal" giving the types confirmed by the test above.
  auto* nsModel = static_cast<kOSNSBoxCoxEvaluation*>(ns.get());
  auto* normalModel = static_cast<kOSNormalLikelihoodEvaluation*>(normal.get());
  EXPECT_EQ(nsModel->lambda1, 1.0);
  EXPECT_EQ(nsModel->lambda2, 0.0);
  EXPECT_EQ(normalModel->sigma, 1.0);
  EXPECT_EQ(normalModel->lambda1, 1.0);
  EXPECT_EQ(normalModel->lambda2, 0.0);
  EXPECT_EQ(normalModel->loq, -DBL_MAX);
  // A jacobianSum of -DBL_MAX marks the sum as not yet computed; the first evaluation with
  // measurements fills it in.
  EXPECT_EQ(normalModel->jacobianSum, -DBL_MAX);
  EXPECT_EQ(normalModel->normalDistribution.mean(), 0.0);

  EXPECT_TRUE(ns->wantsParams());
  EXPECT_TRUE(normal->wantsParams());
  EXPECT_FALSE(ns->wantsFileParams());
  // NS is not a likelihood, so it is neither on a log scale nor combined with priors, and it adds
  // no sample series.
  EXPECT_FALSE(ns->isLogScale());
  EXPECT_FALSE(ns->priorsApply());
  EXPECT_TRUE(normal->isLogScale());
  EXPECT_TRUE(normal->priorsApply());
  EXPECT_TRUE(ns->sampleSeriesNames().empty());
}

class SettingsTest : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    // One row is enough because these tests only read settings; the store member starts empty for
    // each test.
    table = makeTable("t Y M\n0 1 1\n");
  }
  // A normal error model comparing M (modelled) with Y, with the store given.
  std::unique_ptr<kOSNormalLikelihoodEvaluation> normalModel(kOSParameterManager* store) {
    std::unique_ptr<kOSNormalLikelihoodEvaluation> model(
        static_cast<kOSNormalLikelihoodEvaluation*>(createEvalMethod("Normal")));
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setParameterStorage(store);
    return model;
  }
  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
};

TEST_F(SettingsTest, StaticSettingsPrintInTheOrderTheModelReadsThem) {
  auto model = normalModel(&store);
  StdoutCapture capture;
  // The map's order and the unknown key "other" do not matter: messages follow the model's reading
  // order, and lambda_2, which has no entry, keeps its default 0 without printing a line.
  model->setParams({{"LOQ", "0.01"}, {"sigma", "0.5"}, {"lambda_1", "0"}, {"other", "3"}});
  EXPECT_EQ(capture.text(),
            "Evaluation parameter sigma for M is static.\n"
            "Evaluation parameter lambda_1 for M is static.\n"
            "Evaluation parameter LOQ for M is static.\n");
  EXPECT_EQ(model->sigma, 0.5);
  EXPECT_EQ(model->lambda1, 0.0);
  EXPECT_EQ(model->lambda2, 0.0);
  EXPECT_EQ(model->loq, 0.01);
  EXPECT_TRUE(model->dynamicSettings().empty());
}

TEST_F(SettingsTest, WithoutAStoreEachSettingReportsItOnce) {
  auto model = normalModel(nullptr);
  StdoutCapture capture;
  model->setParams({{"sigma", "2"}});
  // Every setting first looks in the store, and each lookup prints the missing-store line; only
  // sigma has static text, so only sigma adds a "static" line.
  EXPECT_EQ(capture.text(),
            "No parameter storage to browse from.\n"
            "Evaluation parameter sigma for M is static.\n"
            "No parameter storage to browse from.\n"
            "No parameter storage to browse from.\n"
            "No parameter storage to browse from.\n");
  EXPECT_EQ(model->sigma, 2.0);
  EXPECT_TRUE(model->dynamicSettings().empty());
}

TEST_F(SettingsTest, StaticTextIsReadAsItsLeadingDecimalNumber) {
  struct Case {
    const char* text;
    bool stored;
    double value;
  };
  // Parsing takes only a leading decimal number: "0x10" stops after its 0, an incomplete exponent
  // such as "1e+" is dropped, and "inf", "nan" or text with no digit before the exponent are
  // rejected.
  const Case cases[] = {
      {"2.5e-1abc", true, 0.25}, {"  -3", true, -3.0}, {".5", true, 0.5},     {"+4.", true, 4.0},
      {"1e", true, 1.0},         {"1e+", true, 1.0},   {"7E2x", true, 700.0}, {"0x10", true, 0.0},
      {"abc", false, 0},         {"inf", false, 0},    {"nan", false, 0},     {"-", false, 0},
      {".", false, 0},           {"e5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto model = normalModel(&store);
    Settings settings = {{"sigma", c.text}};
    StdoutCapture capture;
    EXPECT_EQ(model->setParamValueFromMap(&model->sigma, "sigma", &settings, "M"), c.stored);
    // A rejected text returns false, prints nothing and leaves sigma at the factory default of
    // 1.0.
    EXPECT_EQ(model->sigma, c.stored ? c.value : 1.0);
    EXPECT_EQ(capture.text(), c.stored ? "Evaluation parameter sigma for M is static.\n" : "");
  }
}

TEST_F(SettingsTest, TheFirstOfRepeatedEntriesCounts) {
  auto model = normalModel(&store);
  // In the multimap, equal keys keep their insertion order, so 0.5 is read before 0.8; the key
  // "sig" is never matched against "sigma".
  Settings settings = {{"sigma", "0.5"}, {"sigma", "0.8"}, {"sig", "9"}};
  StdoutCapture capture;
  model->setParamValueFromMap(&model->sigma, "sigma", &settings, "M");
  EXPECT_EQ(model->sigma, 0.5);
  std::string text;
  EXPECT_FALSE(model->setParamValueFromMap(&text, "missing", &settings, "M"));
  // The string overload stores the raw text of the first entry, not a parsed number.
  EXPECT_TRUE(model->setParamValueFromMap(&text, "sigma", &settings, "M"));
  EXPECT_EQ(text, "0.5");
}

TEST_F(SettingsTest, AStoreParameterMakesTheSettingDynamic) {
  store.initParam("sigma", "M", 0.3);
  store.initParam("sigma", "", 0.7);
  auto model = normalModel(&store);
  StdoutCapture capture;
  // A store entry keyed to column M beats the plain entry (0.3 rather than 0.7), and the static
  // "0.5" only adds a warning after the dynamic line.
  model->setParams({{"sigma", "0.5"}});
  // The parameter keyed to the modelled column wins over the plain one; the
  // static text only draws the warning.
  EXPECT_EQ(capture.text(),
            "Evaluation parameter sigma for M is updated dynamically.\n"
            "[Warning]: Evaluation parameter sigma[M] was defined both as static and dynamic. Using dynamic mode.\n");
  EXPECT_EQ(model->sigma, 0.3);
  ASSERT_EQ(model->dynamicSettings().size(), 1u);
  // The dynamic key is "sigma M", and it maps to the address of the field it updates.
  EXPECT_EQ(model->dynamicSettings().begin()->first, "sigma M");
  EXPECT_EQ(model->dynamicSettings().begin()->second, &model->sigma);

  // The field follows the store at updateDynamicParams, not before.
  store.setValueForParam(0.9, "sigma", "M");
  // Changing the store does not touch the field until updateDynamicParams copies the new value
  // across.
  EXPECT_EQ(model->sigma, 0.3);
  model->updateDynamicParams();
  EXPECT_EQ(model->sigma, 0.9);
  // A parameter that disappeared leaves the last value.
  store.clearAllParams();
  // After the store is cleared, an update finds nothing and the field keeps 0.9.
  model->updateDynamicParams();
  EXPECT_EQ(model->sigma, 0.9);
}

TEST_F(SettingsTest, APlainParameterServesEveryComparison) {
  store.initParam("lambda_2", "", 4.0);
  auto model = normalModel(&store);
  StdoutCapture capture;
  model->setParams({});
  EXPECT_EQ(capture.text(), "Evaluation parameter lambda_2 for M is updated dynamically.\n");
  EXPECT_EQ(model->lambda2, 4.0);
  // A plain store entry is still keyed by the comparison's modelled column, here "lambda_2 M".
  EXPECT_EQ(model->dynamicSettings().count("lambda_2 M"), 1u);
  store.setValueForParam(6.0, "lambda_2", "");
  model->updateDynamicParams();
  EXPECT_EQ(model->lambda2, 6.0);
}

TEST_F(SettingsTest, AnEmptyColumnLooksForTheIdEVAL) {
  store.initParam("sigma", "EVAL", 0.25);
  auto model = normalModel(&store);
  double value = 0.0;
  // An empty column looks up the id EVAL, while "M" finds no entry keyed to that column.
  EXPECT_TRUE(model->hasDynamicParamValue("sigma", &value, ""));
  EXPECT_EQ(value, 0.25);
  EXPECT_FALSE(model->hasDynamicParamValue("sigma", &value, "M"));
  EXPECT_TRUE(model->setParamValueDynamically(&model->sigma, "sigma", ""));
  // With an empty column, the dynamic key is the bare name "sigma".
  EXPECT_EQ(model->dynamicSettings().count("sigma"), 1u);
  store.setValueForParam(0.5, "sigma", "EVAL");
  model->updateDynamicParams();
  EXPECT_EQ(model->sigma, 0.5);
}

}  // namespace
