// The distribution section: named distributions of the eight kinds, their
// settings from number attributes, and every message about them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "LayoutTestFixture.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/kOSRandomBetaGenerator.h"
#include "numerics/kOSRandomExpGenerator.h"
#include "numerics/kOSRandomGammaGenerator.h"
#include "numerics/kOSRandomGenerator.h"
#include "numerics/kOSRandomLogNormalGenerator.h"
#include "numerics/kOSRandomNormalGenerator.h"
#include "numerics/kOSRandomSEPGenerator.h"
#include "numerics/kOSRandomUniformGenerator.h"
#include "numerics/kOSRandomtGenerator.h"

namespace {

using Maker = std::function<kOSRandomGenerator*()>;

const char kNumberError[] =
    "[Error]: layout.xml:2 <distribution> should only have number attributes besides [name] and "
    "[type]\n";
const char kUndefined[] =
    "[Warning]: layout.xml:2 The settings of this <distribution> leave its log density "
    "undefined.\n";

// Points inside and outside the supports of every kind, the edges included.
const double kPoints[] = {-2.5, -1.0, 0.0, 0.25, 0.5, 1.0, 1.7, 3.0, 12.0};

// The layout's distribution has the class of the expected one and the same
// log density everywhere (NaN where the expected one gives NaN).
void expectSameDistribution(kOSRandomGenerator* actual, kOSRandomGenerator* expected) {
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(typeid(*actual).name(), typeid(*expected).name());
  for (double x : kPoints) {
    SCOPED_TRACE(x);
    const double want = expected->logLikeli(x);
    const double got = actual->logLikeli(x);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace

// Each type word with its settings; missing or unreadable settings; the
// settings that leave the density undefined. The reference distribution is
// made directly with the values the element should end with.
TEST_F(LayoutTest, DistributionKindsAndTheirSettings) {
  struct Case {
    const char* attributes;  // besides name="p"
    std::string expected;    // printed output
    Maker reference;
  };
  const std::string badStdev =
      std::string(kNumberError) + "\t The value for [stdev] is not a valid number.\n";
  const Case cases[] = {
      {"type=\"normal\" mean=\"2\" stdev=\"0.5\"", "",
       [] { return new kOSRandomNormalGenerator(2, 0.5, 0); }},
      // A normal without stdev has standard deviation 0, not 1.
      {"type=\"normal\" mean=\"2\"", kUndefined,
       [] { return new kOSRandomNormalGenerator(2, 0, 0); }},
      {"type=\"normal\"", kUndefined, [] { return new kOSRandomNormalGenerator(0, 0, 0); }},
      {"type=\"normal\" mean=\"1\" stdev=\"wide\"", badStdev + kUndefined,
       [] { return new kOSRandomNormalGenerator(1, 0, 0); }},
      // The library reads the number at the start of the text.
      {"type=\"normal\" stdev=\"2.5kg\"", "",
       [] { return new kOSRandomNormalGenerator(0, 2.5, 0); }},
      // Settings the type does not read are accepted silently.
      {"type=\"normal\" min=\"-3\" mean=\"1\" stdev=\"2\" alpha=\"7\"", "",
       [] { return new kOSRandomNormalGenerator(1, 2, 0); }},
      // A negative standard deviation acts as its absolute value.
      {"type=\"normal\" stdev=\"-2\"", "", [] { return new kOSRandomNormalGenerator(0, -2, 0); }},

      {"type=\"lognormal\" mean=\"1\" stdev=\"1\"", "",
       [] { return new kOSRandomLogNormalGenerator(1, 1, 0); }},
      {"type=\"lognormal\" mean=\"3\" stdev=\"0.5\"", "",
       [] { return new kOSRandomLogNormalGenerator(3, 0.5, 0); }},
      {"type=\"lognormal\" stdev=\"1\"", kUndefined,
       [] { return new kOSRandomLogNormalGenerator(0, 1, 0); }},
      {"type=\"lognormal\" mean=\"-1\" stdev=\"1\"", kUndefined,
       [] { return new kOSRandomLogNormalGenerator(-1, 1, 0); }},
      {"type=\"lognormal\" mean=\"2\"", kUndefined,
       [] { return new kOSRandomLogNormalGenerator(2, 0, 0); }},

      {"type=\"t\" dof=\"3\"", "", [] { return new kOSRandomtGenerator(0, 3); }},
      {"type=\"t\"", "", [] { return new kOSRandomtGenerator(0, 1); }},
      {"type=\"t\" dof=\"0\"", "", [] { return new kOSRandomtGenerator(0, 1); }},

      {"type=\"uniform\" min=\"-1\" max=\"2\"", "",
       [] { return new kOSRandomUniformGenerator(-1, 2, 0); }},
      // A uniform needs both limits: a missing max is 0.
      {"type=\"uniform\" min=\"1\"", kUndefined,
       [] { return new kOSRandomUniformGenerator(1, 0, 0); }},
      {"type=\"uniform\" min=\"2\" max=\"2\"", kUndefined,
       [] { return new kOSRandomUniformGenerator(2, 2, 0); }},
      {"type=\"uniform\" max=\"3\"", "", [] { return new kOSRandomUniformGenerator(0, 3, 0); }},

      {"type=\"exponential\" mean=\"2\"", "", [] { return new kOSRandomExpGenerator(2, 0); }},
      {"type=\"exponential\"", "", [] { return new kOSRandomExpGenerator(1, 0); }},
      {"type=\"exponential\" mean=\"-3\"", "", [] { return new kOSRandomExpGenerator(1, 0); }},

      {"type=\"beta\" alpha=\"2\" beta=\"3\"", "",
       [] { return new kOSRandomBetaGenerator(2, 3, 0); }},
      {"type=\"beta\" alpha=\"2\"", kUndefined,
       [] { return new kOSRandomBetaGenerator(2, 0, 0); }},
      {"type=\"beta\" alpha=\"-1\" beta=\"2\"", kUndefined,
       [] { return new kOSRandomBetaGenerator(-1, 2, 0); }},

      {"type=\"sep\" beta=\"0.5\" xi=\"1.5\" mean=\"1\" stdev=\"2\"", "",
       [] {
         auto* sep = new kOSRandomSEPGenerator(0.5, 1.5, 0);
         sep->setMu(1);
         sep->setSigma(2);
         return sep;
       }},
      // Without settings: the standardised symmetric normal-shaped density.
      {"type=\"sep\"", "", [] { return new kOSRandomSEPGenerator(0, 1, 0); }},
      {"type=\"sep\" beta=\"-0.99\"", "", [] { return new kOSRandomSEPGenerator(-0.99, 1, 0); }},
      {"type=\"sep\" beta=\"-1\"", kUndefined,
       [] { return new kOSRandomSEPGenerator(-1, 1, 0); }},

      {"type=\"gamma\" k=\"2\" theta=\"3\"", "", [] { return new kOSRandomGammaGenerator(2, 3, 0); }},
      {"type=\"gamma\" k=\"-2\" theta=\"3\"", "",
       [] { return new kOSRandomGammaGenerator(1, 3, 0); }},
      {"type=\"gamma\"", "", [] { return new kOSRandomGammaGenerator(1, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    loadBody(std::string("  <distribution name=\"p\" ") + c.attributes + "/>\n");
    EXPECT_EQ(output, c.expected);
    ASSERT_EQ(layout->distributions.size(), 1u);
    std::unique_ptr<kOSRandomGenerator> reference(c.reference());
    expectSameDistribution(layout->distributionForName("p"), reference.get());
  }
}

TEST_F(LayoutTest, DistributionSettingsAreReadAsTheirKindReadsThem) {
  loadBody(
      "  <distribution name=\"n\" type=\"normal\" mean=\"2\"/>\n"
      "  <distribution name=\"t\" type=\"t\" dof=\"-4\"/>\n"
      "  <distribution name=\"s\" type=\"sep\" xi=\"0\" stdev=\"-1\" mean=\"3\"/>\n"
      "  <distribution name=\"l\" type=\"lognormal\" mean=\"4\" stdev=\"2\"/>\n");
  auto* normal = dynamic_cast<kOSRandomNormalGenerator*>(layout->distributionForName("n"));
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->mean(), 2.0);
  EXPECT_EQ(normal->stdev(), 0.0);
  auto* t = dynamic_cast<kOSRandomtGenerator*>(layout->distributionForName("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->dof(), 1.0);
  auto* sep = dynamic_cast<kOSRandomSEPGenerator*>(layout->distributionForName("s"));
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(sep->beta(), 0.0);
  EXPECT_EQ(sep->xi(), 1.0);
  EXPECT_EQ(sep->mu(), 3.0);
  EXPECT_EQ(sep->sigma(), 1.0);
  auto* logNormal = dynamic_cast<kOSRandomLogNormalGenerator*>(layout->distributionForName("l"));
  ASSERT_NE(logNormal, nullptr);
  EXPECT_EQ(logNormal->mean(), 4.0);
  EXPECT_EQ(logNormal->stdev(), 2.0);
}

// Elements that keep no distribution, and names that are missing or repeated.
TEST_F(LayoutTest, DistributionElementMessages) {
  struct Case {
    const char* elements;
    const char* expected;
    std::vector<std::string> names;  // registered, in map order
  };
  const Case cases[] = {
      // Type words compare exactly.
      {"<distribution name=\"p\" type=\"Normal\" stdev=\"wide\"/>",
       "[Error]: layout.xml:2 Unknown [type] specified for <distribution>.\n"
       "[Error]: layout.xml:2 <distribution> ignored due to errors.\n",
       {}},
      {"<distribution name=\"p\" mean=\"1\"/>",
       "[Error]: layout.xml:2 <distribution> should have a [type] attribute.\n"
       "[Error]: layout.xml:2 Unknown [type] specified for <distribution>.\n"
       "[Error]: layout.xml:2 <distribution> ignored due to errors.\n",
       {}},
      {"<distribution name=\"p\" type=\"\"/>",
       "[Error]: layout.xml:2 Unknown [type] specified for <distribution>.\n"
       "[Error]: layout.xml:2 <distribution> ignored due to errors.\n",
       {}},
      {"<distribution/>",
       "[Error]: layout.xml:2 <distribution> should have a [name] attribute.\n"
       "[Error]: layout.xml:2 <distribution> should have a [type] attribute.\n"
       "[Error]: layout.xml:2 Unknown [type] specified for <distribution>.\n"
       "[Error]: layout.xml:2 <distribution> ignored due to errors.\n",
       {}},
      // Without a name the distribution is kept under the empty name.
      {"<distribution type=\"exponential\"/>",
       "[Error]: layout.xml:2 <distribution> should have a [name] attribute.\n",
       {""}},
      {"<distribution type=\"exponential\"/>\n<distribution name=\"\" type=\"t\"/>",
       "[Error]: layout.xml:2 <distribution> should have a [name] attribute.\n"
       "[Error]: layout.xml:3 This [name] has been already used for another <distribution>.\n",
       {""}},
      // Every attribute that is no number is reported; the others are read.
      {"<distribution name=\"p\" type=\"uniform\" min=\"low\" max=\"\"/>",
       "[Error]: layout.xml:2 <distribution> should only have number attributes besides [name] "
       "and [type]\n"
       "\t The value for [min] is not a valid number.\n"
       "[Error]: layout.xml:2 <distribution> should only have number attributes besides [name] "
       "and [type]\n"
       "\t The value for [max] is not a valid number.\n"
       "[Warning]: layout.xml:2 The settings of this <distribution> leave its log density "
       "undefined.\n",
       {"p"}},
      // A repeated name is reported also when the repeat is not kept.
      {"<distribution name=\"p\" type=\"t\"/>\n<distribution name=\"p\" type=\"tee\"/>",
       "[Error]: layout.xml:3 This [name] has been already used for another <distribution>.\n"
       "[Error]: layout.xml:3 Unknown [type] specified for <distribution>.\n"
       "[Error]: layout.xml:3 <distribution> ignored due to errors.\n",
       {"p"}},
      {"<distribution name=\"b\" type=\"t\"/>\n<distribution name=\"a\" type=\"gamma\"/>", "",
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    loadBody(std::string(c.elements) + "\n");
    EXPECT_EQ(output, c.expected);
    std::vector<std::string> names;
    for (const auto& entry : layout->distributions) names.push_back(entry.first);
    EXPECT_EQ(names, c.names);
  }
  EXPECT_EQ(layout->distributionForName("nosuch"), nullptr);
}

// The later of two distributions of one name is the one kept (the earlier
// one is released: the tests run under LeakSanitizer), and a parameter that
// names it gets it as its prior.
TEST_F(LayoutTest, RepeatedDistributionNameKeepsTheLaterOne) {
  installPlugins({"linear"});
  loadBody(
      "  <model type=\"linear\" id=\"m\"/>\n"
      "  <distribution name=\"p\" type=\"normal\" mean=\"0\" stdev=\"1\"/>\n"
      "  <distribution name=\"p\" type=\"uniform\" min=\"0\" max=\"4\"/>\n"
      "  <parameters>\n"
      "    <parameter name=\"a\" value=\"3\" distribution=\"p\"/>\n"
      "  </parameters>\n");
  EXPECT_EQ(output,
            "[Error]: layout.xml:4 This [name] has been already used for another "
            "<distribution>.\n");
  ASSERT_EQ(layout->distributions.size(), 1u);
  kOSRandomUniformGenerator expected(0, 4, 0);
  expectSameDistribution(layout->distributionForName("p"), &expected);
  ASSERT_NE(layout->parameters(), nullptr);
  EXPECT_EQ(layout->parameters()->logLikelihood(false), -std::log(4.0));
}
