// The parameter section: the parameter store with its values, limits and
// priors, from parameter elements or from a parameter file, and the binding
// of every model to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/kOSRandomNormalGenerator.h"

namespace {

// Line 2 to 4 of every layout below: two models of the linear type (its
// parameter a defaults to 1), the first with the attribute sed, so that it
// takes a parameter of the domain sed; and a standard normal prior.
const char kModelsAndPrior[] =
    "  <model type=\"linear\" id=\"m\"><attribute>sed</attribute></model>\n"
    "  <model type=\"linear\" id=\"n\"/>\n"
    "  <distribution name=\"prior\" type=\"normal\" mean=\"0\" stdev=\"1\"/>\n";

double portValue(kOSModel* model, const std::string& name) {
  double* cell = model->routlet(name);
  return cell != nullptr ? *cell : -999.0;
}

// Every model of the layout is bound to its store.
void expectAllBound(kOSModelLayout& layout) {
  ASSERT_NE(layout.parameters(), nullptr);
  for (kOSModel* model : layout.models) {
    EXPECT_EQ(model->parameterManager(), layout.parameters()) << model->modelId();
  }
}

struct Limits {
  const char* key;  // flagged key; empty: the parameter has none
  double min, max;
};

}  // namespace

TEST_F(LayoutTest, ParameterDeclarations) {
  installPlugins({"linear"});
  const std::string outside =
      "[Error]: layout.xml:6 The [value] of <parameter> is outside the limits.\n";
  const std::string invalid = "[Error]: layout.xml:6 Invalid explicit <parameter> declaration.\n";
  const std::string oneLimit =
      "[Error]: layout.xml:6 <parameter> limits should contain both [min] and [max].\n";
  kOSRandomNormalGenerator prior(0, 1, 0);
  struct Case {
    const char* parameters;  // from line 6 on
    std::string expected;
    std::vector<std::string> names;
    std::vector<double> values;
    Limits limits;
    double priorDensity;     // the store's log prior density
    double m, n;             // the value of a in each model after binding
  };
  const Case cases[] = {
      {"<parameter name=\"a\" value=\"3\"/>", "", {"a"}, {3}, {"", 0, 0}, 0, 3, 3},
      // A domain becomes the key's id; only the model with that attribute takes it.
      {"<parameter name=\"a\" domain=\"sed\" value=\"3\"/>", "", {"a[sed]"}, {3}, {"", 0, 0}, 0,
       3, 1},
      {"<parameter name=\"a\" value=\"0.5\" min=\"0\" max=\"1\"/>", "", {"a"}, {0.5},
       {"a", 0, 1}, 0, 0.5, 0.5},
      // The value may equal either limit.
      {"<parameter name=\"a\" value=\"1\" min=\"0\" max=\"1\"/>", "", {"a"}, {1}, {"a", 0, 1}, 0,
       1, 1},
      {"<parameter name=\"a\" value=\"0\" min=\"0\" max=\"1\"/>", "", {"a"}, {0}, {"a", 0, 1}, 0,
       0, 0},
      {"<parameter name=\"a\" domain=\"sed\" value=\"0.5\" min=\"0\" max=\"1\"/>", "",
       {"a[sed]"}, {0.5}, {"# 1 3 @ased", 0, 1}, 0, 0.5, 1},
      {"<parameter name=\"a\" min=\"0\" value=\"5\"/>", oneLimit, {"a"}, {5}, {"", 0, 0}, 0, 5,
       5},
      // A limit that is no number counts as not given.
      {"<parameter name=\"a\" max=\"abc\" min=\"0\" value=\"0.5\"/>", oneLimit, {"a"}, {0.5},
       {"", 0, 0}, 0, 0.5, 0.5},
      {"<parameter name=\"a\" value=\"2\" min=\"0\" max=\"1\"/>", outside, {"a"}, {2}, {"", 0, 0},
       0, 2, 2},
      {"<parameter name=\"a\" value=\"1.5\" min=\"2\" max=\"1\"/>",
       outside + "[Error]: layout.xml:6 [min] should be less or equal to [max] in <parameter>.\n",
       {"a"}, {1.5}, {"", 0, 0}, 0, 1.5, 1.5},
      // The library reads nan as a number; it lies inside no limits.
      {"<parameter name=\"a\" value=\"nan\" min=\"0\" max=\"1\"/>", outside, {"a"}, {NAN},
       {"", 0, 0}, 0, NAN, NAN},
      {"<parameter name=\"a\" value=\"abc\"/>", invalid, {}, {}, {"", 0, 0}, 0, 1, 1},
      // A rejected declaration defines nothing and looks no prior up, but its
      // limits are still checked (against the value 0) and stored.
      {"<parameter name=\"a\" distribution=\"nosuch\" min=\"0\" max=\"1\"/>", invalid, {}, {},
       {"a", 0, 1}, 0, 1, 1},
      {"<parameter domain=\"sed\" value=\"0.5\" min=\"0\" max=\"1\"/>", invalid, {}, {},
       {"# 0 3 @sed", 0, 1}, 0, 1, 1},
      // Without a name the value is still the one its limits are checked
      // against, so limits that hold it but not 0 are stored without a word.
      {"<parameter domain=\"sed\" value=\"5\" min=\"1\" max=\"10\"/>", invalid, {}, {},
       {"# 0 3 @sed", 1, 10}, 0, 1, 1},
      {"<parameter name=\"a\" value=\"abc\" min=\"1\" max=\"2\"/>", invalid + outside, {}, {},
       {"", 0, 0}, 0, 1, 1},
      // Priors by name.
      {"<parameter name=\"a\" value=\"0.5\" distribution=\"prior\"/>", "", {"a"}, {0.5},
       {"", 0, 0}, prior.logLikeli(0.5), 0.5, 0.5},
      {"<parameter name=\"a\" value=\"0.5\" distribution=\"nosuch\"/>",
       "[Error]: layout.xml:6 Unknown [distribution] name.\n", {"a"}, {0.5}, {"", 0, 0}, 0, 0.5,
       0.5},
      {"<parameter name=\"a\" value=\"0.5\" distribution=\"\"/>", "", {"a"}, {0.5}, {"", 0, 0}, 0,
       0.5, 0.5},
      // Plain values in document order; a repeated key gets a second cell.
      {"<parameter name=\"b\" value=\"7\"/>\n<parameter name=\"a\" value=\"2\"/>", "", {"b", "a"},
       {7, 2}, {"", 0, 0}, 0, 2, 2},
      {"<parameter name=\"a\" value=\"1.5\"/>\n<parameter name=\"a\" value=\"2\"/>", "",
       {"< UNDEFINED >", "a"}, {1.5, 2}, {"", 0, 0}, 0, 2, 2},
      // A bare name and the domain of an attribute: the domain wins for m.
      {"<parameter name=\"a\" value=\"4\"/>\n<parameter name=\"a\" domain=\"sed\" value=\"5\"/>",
       "", {"a", "a[sed]"}, {4, 5}, {"", 0, 0}, 0, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    loadBody(std::string(kModelsAndPrior) + "  <parameters>\n" + c.parameters +
             "\n  </parameters>\n");
    EXPECT_EQ(output, c.expected);
    expectAllBound(*layout);
    kOSParameterManager* store = layout->parameters();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->namesForPlainValues(), c.names);
    const std::vector<double> values = store->plainValues();
    ASSERT_EQ(values.size(), c.values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(values[i]));
      } else {
        EXPECT_EQ(values[i], c.values[i]);
      }
    }
    if (std::string(c.limits.key).empty()) {
      EXPECT_FALSE(store->hasLimitsForParam("a"));
      EXPECT_FALSE(store->hasLimitsForParam(store->makeFlaggedStr("a", "sed")));
    } else {
      ASSERT_TRUE(store->hasLimitsForParam(c.limits.key));
      EXPECT_EQ(store->limitsForParam(c.limits.key).min, c.limits.min);
      EXPECT_EQ(store->limitsForParam(c.limits.key).max, c.limits.max);
    }
    EXPECT_EQ(store->logLikelihood(false), c.priorDensity);
    ASSERT_EQ(layout->models.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const double expected = i == 0 ? c.m : c.n;
      const double actual = portValue(layout->models[i], "a");
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual));
      } else {
        EXPECT_EQ(actual, expected) << layout->models[i]->modelId();
      }
    }
  }
}

// A later change of a store value reaches the bound models at once.
TEST_F(LayoutTest, BoundModelsFollowTheStore) {
  installPlugins({"linear"});
  loadBody(std::string(kModelsAndPrior) +
           "  <parameters><parameter name=\"a\" domain=\"sed\" value=\"3\"/></parameters>\n");
  ASSERT_EQ(output, "");
  layout->parameters()->setPlainValues(std::vector<double>{8});
  EXPECT_EQ(portValue(layout->models[0], "a"), 8);
  EXPECT_EQ(portValue(layout->models[1], "a"), 1);
}

TEST_F(LayoutTest, WithoutParametersElementNoStoreAndNoBinding) {
  installPlugins({"linear"});
  loadBody(std::string(kModelsAndPrior) + "  <parameter name=\"a\" value=\"3\"/>\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->parameters(), nullptr);
  for (kOSModel* model : layout->models) {
    EXPECT_EQ(model->parameterManager(), nullptr);
    EXPECT_EQ(portValue(model, "a"), 1);
  }
  EXPECT_EQ(layout->validity(), 0);
}

// The src form: a colon-form parameter file instead of the declarations.
TEST_F(LayoutTest, ParametersFromAFile) {
  installPlugins({"linear"});
  writeFile("p.txt", "a: 4\nk2[sed]: 3  # comment\n");
  const char skipped[] =
      "[Warning]: layout.xml:5 Explicit <parameter> declarations are skipped if an [src] "
      "attribute is present in <parameters>.\n";
  const char empty[] = "[Error]: layout.xml:5 Empty [src] attribute specified in <parameters>.\n";
  struct Case {
    const char* parameters;  // line 5 on
    std::string expected;
    std::vector<std::string> names;
    double m;
  };
  const Case cases[] = {
      {"<parameters src=\"p.txt\"/>", "", {"k2[sed]", "a"}, 4},
      // Blank space inside the element is no child.
      {"<parameters src=\"p.txt\">\n  </parameters>", "", {"k2[sed]", "a"}, 4},
      {"<parameters src=\"p.txt\">\n  <parameter name=\"a\" value=\"9\"/>\n</parameters>",
       skipped, {"k2[sed]", "a"}, 4},
      // Any child node counts: a comment, or text.
      {"<parameters src=\"p.txt\"><!-- none --></parameters>", skipped, {"k2[sed]", "a"}, 4},
      {"<parameters src=\"p.txt\">a: 9</parameters>", skipped, {"k2[sed]", "a"}, 4},
      {"<parameters src=\"\"/>", empty, {}, 1},
      {"<parameters src=\"\"><parameter name=\"a\" value=\"9\"/></parameters>",
       std::string(empty) + skipped, {}, 1},
      {"<parameters src=\"missing.txt\"/>",
       "[Error]: Failed to read parameter file \"missing.txt\".\n", {}, 1},
      // Only the first parameters element is read.
      {"<parameters src=\"p.txt\"/>\n<parameters><parameter name=\"x\" value=\"1\"/></parameters>",
       "", {"k2[sed]", "a"}, 4},
      {"<parameters/>\n<parameters src=\"p.txt\"/>", "", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    loadBody(std::string(kModelsAndPrior) + c.parameters + "\n");
    EXPECT_EQ(output, c.expected);
    expectAllBound(*layout);
    EXPECT_EQ(layout->parameters()->namesForPlainValues(), c.names);
    EXPECT_EQ(portValue(layout->models[0], "a"), c.m);
  }
}

// Data, parameters, a connection and initial values: a runnable layout, with
// the initial values consulting the store.
TEST_F(LayoutTest, LayoutWithParametersAndAConnectionIsRunnable) {
  installPlugins({"integrator"});
  writeFile("table.txt", "t obs sim\n0 1 0\n1 2 0\n");
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"integrator\" id=\"i\"/>\n"
      "  <parameters><parameter name=\"y0\" value=\"5\"/></parameters>\n"
      "  <connection sourcedata=\"obs\" destobj=\"i\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"i\" sourceport=\"y\" destdata=\"sim\"/>\n"
      "  <initials><initial variable=\"y\" value=\"1\"/></initials>\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->validity(), 1);
  EXPECT_EQ(layout->initialValues->parameterManager(), layout->parameters());
  expectAllBound(*layout);
}
