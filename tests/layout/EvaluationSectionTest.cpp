// The evaluation section: comparisons with their error models and weights,
// the endings of the reader, and the settings map built from a comparison's
// settings element.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "LayoutTestFixture.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"

namespace {

using SettingsMap = std::multimap<std::string, std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Two modelled/measured pairs, sim/obs and sim2/obs2, plus the time column t that kData names.
const char kTable[] = "t sim obs sim2 obs2\n0 1 1 1 1\n1 2 2.5 2 2\n2 3 2.5 3 3\n";
const char kData[] = "  <data src=\"data.txt\" timecol=\"t\"/><parameters/>\n";

// A multimap iterates by key and keeps repeated keys in insertion order; copying it into a vector
// lets EXPECT_EQ check both that order and the duplicates.
Entries entriesOf(const SettingsMap& map) { return Entries(map.begin(), map.end()); }

// The modelled and measured column names of the accepted comparisons.
std::vector<std::string> comparedPairs(kOSModelLayout& layout) {
  std::vector<std::string> pairs;
  // One entry per accepted comparison, as modelled/measured, in the order the layout stored them.
  for (const kOSComparisonLink& link : layout.comparisonLinks) {
    pairs.push_back(link.modelField() + "/" + link.measuredField());
  }
  return pairs;
}

class EvaluationSectionTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Every test reads its data section from this file, written fresh before each test.
    writeFile("data.txt", kTable);
  }

  // Flattens the first settings element of layout.xml as the reader does,
  // on the layout loaded from that file.
  SettingsMap settingsOfFile(std::string* printed) {
    // Reads layout.xml back from disk, so it must be called after loadBody has written the layout
    // under test.
    TiXmlDocument document("layout.xml");
    EXPECT_TRUE(document.LoadFile());
    // Only the first evaluation, compare and settings elements are followed; if any is missing the
    // result is null, which the check below catches.
    TiXmlElement* settings = TiXmlHandle(&document)
                                 .FirstChild("layout")
                                 .FirstChild("evaluation")
                                 .FirstChild("compare")
                                 .FirstChild("settings")
                                 .ToElement();
    EXPECT_NE(settings, nullptr);
    SettingsMap map;
    StdoutCapture capture;
    // The empty prefix and level 0 start the walk at the settings element itself; anything it
    // prints is captured so callers can compare it with what loading printed.
    layout->storeNodeInMap(settings, &map, "", 0);
    *printed = capture.release();
    return map;
  }

  // Loads the data section, the given settings element inside one comparison
  // and returns the settings map of that element.
  SettingsMap settingsOf(const std::string& settings, std::string* printed) {
    loadBody(std::string(kData) +
             "  <evaluation method=\"Normal\">\n"
             "    <compare modelled=\"sim\" measured=\"obs\">\n" +
             settings + "    </compare>\n  </evaluation>\n");
    return settingsOfFile(printed);
  }
};

}  // namespace

TEST_F(EvaluationSectionTest, SettingsWorkedExampleFlattensInKeyOrder) {
  std::string printed;
  // Trace: the settings element's own attribute makes no entry, and sigma stores its text twice
  // under one key. window drops its empty unit, so its attribute entry is size=10 and its child's
  // key is window(size=10):inner. a gives its attributes, its text under a(x=1,y=2) and its child
  // b under a(x=1,y=2):b. Keys then sort by string comparison.
  const SettingsMap map = settingsOf(
      "      <settings ignored=\"1\">\n"
      "        <sigma>0.5</sigma>\n"
      "        <window size=\"10\" unit=\"\"><inner>7</inner></window>\n"
      "        <a x=\"1\" y=\"2\">first<b>3</b>last</a>\n"
      "        <sigma>0.8</sigma>\n"
      "      </settings>\n",
      &printed);
  EXPECT_EQ(printed, "");
  const Entries expected = {
      {"a", "x=1,y=2"},   {"a(x=1,y=2)", "first"}, {"a(x=1,y=2):b", "3"}, {"sigma", "0.5"},
      {"sigma", "0.8"},   {"window", "size=10"},   {"window(size=10):inner", "7"},
  };
  EXPECT_EQ(entriesOf(map), expected);
}

TEST_F(EvaluationSectionTest, SettingsEntriesOfSingleElements) {
  struct Case {
    const char* name;
    const char* settings;
    Entries expected;
  };
  // An element whose only attribute is empty gets no attribute entry, and its text key has no
  // parentheses. An element with neither attributes nor text makes no entry of its own, only its
  // children's paths. Entities are decoded, while commas, equals signs and parentheses inside
  // values stay as written.
  const Case cases[] = {
      {"text only", "<sigma>0.5</sigma>", {{"sigma", "0.5"}}},
      {"empty attribute and text", "<a x=\"\">t</a>", {{"a", "t"}}},
      {"attribute without content", "<a x=\"1\"/>", {{"a", "x=1"}}},
      {"no attributes, no text: only the path", "<a><b>2</b></a>", {{"a:b", "2"}}},
      {"entities replaced, separators not escaped", "<s k=\"a,b=c\">x&lt;y (z)</s>",
       {{"s", "k=a,b=c"}, {"s(k=a,b=c)", "x<y (z)"}}},
      {"comments make nothing", "<!-- note --><a>1</a>", {{"a", "1"}}},
      {"empty settings", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string printed;
    const SettingsMap map =
        settingsOf(std::string("      <settings>") + c.settings + "</settings>\n", &printed);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(entriesOf(map), c.expected);
  }
}

TEST_F(EvaluationSectionTest, SettingsStopAfterLevel129) {
  // depth elements e nested below settings, one per line from line 5 on, the
  // innermost with an attribute.
  auto nested = [](int depth) {
    std::string open;
    std::string close;
    for (int level = 1; level <= depth; ++level) {
      open += level == depth ? "<e v=\"1\"/>\n" : "<e>\n";
      if (level < depth) close = "</e>\n" + close;
    }
    return "      <settings>\n" + open + close + "      </settings>\n";
  };
  auto path = [](int depth) {
    // path(3) is e:e:e, the key of the innermost element at depth 3.
    std::string key = "e";
    for (int level = 2; level <= depth; ++level) key += ":e";
    return key;
  };
  const std::string skipped =
      "XML hierarchy levels are limited to 128 in <settings> - child nodes of e skipped.\n\n";

  std::string printed;
  // 128 levels are within the limit: the entry is made and nothing is printed, neither while
  // loading nor while flattening.
  SettingsMap map = settingsOf(nested(128), &printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(entriesOf(map), (Entries{{path(128), "v=1"}}));
  EXPECT_EQ(output, "");

  // The element at level 129 still makes its entry and reports once.
  map = settingsOf(nested(129), &printed);
  // At level 129 the report names the element and its line, 134, and ends with a blank line.
  EXPECT_EQ(printed, "[Error]: layout.xml:" + std::to_string(5 + 129) + " " + skipped);
  EXPECT_EQ(entriesOf(map), (Entries{{path(129), "v=1"}}));
  // Loading printed the same single report as the direct call.
  EXPECT_EQ(output, printed);

  // Level 130 is never visited.
  map = settingsOf(nested(130), &printed);
  EXPECT_EQ(printed, "[Error]: layout.xml:" + std::to_string(5 + 129) + " " + skipped);
  // At depth 130 the element at level 129 is reported as before, and the innermost element, the
  // only one with an attribute, is never reached, so no entry is made.
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(output, printed);

  // A text node at level 129 reports too, without a location, naming its text.
  std::string deepText;
  // 128 opening tags put the text node deep at level 129.
  for (int level = 1; level <= 128; ++level) deepText += "<e>";
  deepText += "deep";
  for (int level = 1; level <= 128; ++level) deepText += "</e>";
  map = settingsOf("      <settings>" + deepText + "</settings>\n", &printed);
  EXPECT_EQ(printed,
            "[Error]: XML hierarchy levels are limited to 128 in <settings> - child nodes of deep "
            "skipped.\n\n");
  // The text still becomes the value of the 128-level path.
  EXPECT_EQ(entriesOf(map), (Entries{{path(128), "deep"}}));
}

TEST_F(EvaluationSectionTest, ComparisonsOfSeveralElementsKeepTheirOwnMethods) {
  loadBody(std::string(kData) +
           "  <evaluation method=\"NS\">\n"
           "    <compare modelled=\"sim\" measured=\"obs\"/>\n"
           "  </evaluation>\n"
           "  <evaluation method=\"Normal Error\">\n"
           "    <compare modelled=\"sim2\" measured=\"obs2\" weight=\"2.5\"/>\n"
           "    <compare modelled=\"obs\" measured=\"sim\"/>\n"
           "  </evaluation>\n");
  EXPECT_EQ(output, "");
  // Each compare takes the method of its own evaluation element; obs/sim, the swapped pair, is
  // accepted as a separate comparison.
  EXPECT_EQ(comparedPairs(*layout), (std::vector<std::string>{"sim/obs", "sim2/obs2", "obs/sim"}));
  ASSERT_EQ(layout->evaluatorMethods.size(), 3u);
  EXPECT_NE(dynamic_cast<kOSNSBoxCoxEvaluation*>(layout->evaluatorMethods[0]), nullptr);
  EXPECT_NE(dynamic_cast<kOSNormalLikelihoodEvaluation*>(layout->evaluatorMethods[1]), nullptr);
  EXPECT_NE(dynamic_cast<kOSNormalLikelihoodEvaluation*>(layout->evaluatorMethods[2]), nullptr);
  // A compare without a weight gets 1.0.
  EXPECT_EQ(layout->evaluatorWeights, (std::vector<double>{1.0, 2.5, 1.0}));
  // Each error model holds its own comparison.
  EXPECT_EQ(layout->evaluatorMethods[1]->comparisonLink(), layout->comparisonLinks[1]);
  // The evaluator took the error models over with the weights.
  ASSERT_NE(layout->evaluator(), nullptr);
  // The evaluator holds the same error model pointers and the same weights that the layout lists.
  EXPECT_EQ(layout->evaluator()->evaluatorMethods, layout->evaluatorMethods);
  EXPECT_EQ(layout->evaluator()->evaluatorWeights, layout->evaluatorWeights);
}

TEST_F(EvaluationSectionTest, BadMethodOrMissingComparisonsEndTheReader) {
  const std::string good1 =
      "  <evaluation method=\"NS\">\n    <compare modelled=\"sim\" measured=\"obs\"/>\n  </evaluation>\n";
  const std::string good3 =
      "  <evaluation method=\"NS\">\n    <compare modelled=\"sim2\" measured=\"obs2\"/>\n  </evaluation>\n";
  struct Case {
    const char* name;
    const char* second;  // the evaluation element on line 6
    const char* message;
  };
  const Case cases[] = {
      {"missing method", "  <evaluation>\n", "<evaluation> should have a [method] attribute."},
      {"empty method", "  <evaluation method=\"\">\n",
       "The [method] attribute of <evaluation> should not be empty."},
      {"names are case-sensitive", "  <evaluation method=\"normal\">\n",
       "The [method] attribute of <evaluation> refers to an unknown error model."},
      {"trailing blank", "  <evaluation method=\"NS \">\n",
       "The [method] attribute of <evaluation> refers to an unknown error model."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // good3 comes after the bad element; it is missing from the results and only one message is
    // printed, so reading stops at the bad element.
    loadBody(std::string(kData) + good1 + c.second +
             "    <compare modelled=\"sim2\" measured=\"obs\"/>\n  </evaluation>\n" + good3);
    EXPECT_EQ(output, std::string("[Error]: layout.xml:6 ") + c.message + "\n");
    EXPECT_EQ(comparedPairs(*layout), (std::vector<std::string>{"sim/obs"}));
    EXPECT_EQ(layout->evaluatorMethods.size(), 1u);
    EXPECT_EQ(layout->evaluatorWeights.size(), 1u);
  }

  // An element whose children are no compare elements also ends it.
  loadBody(std::string(kData) + good1 +
           "  <evaluation method=\"Normal\">\n    <comparison modelled=\"sim2\" measured=\"obs\"/>\n"
           "  </evaluation>\n" +
           good3);
  // A child with another tag name does not count as a compare.
  EXPECT_EQ(output, "[Error]: layout.xml:6 <evaluation> should have at least one <compare> tag.\n");
  EXPECT_EQ(comparedPairs(*layout), (std::vector<std::string>{"sim/obs"}));

  // Every one of the factory's names is accepted.
  const char* names[] = {"Nash-Sutcliffe", "NS", "NSBoxCox", "Normal Error", "LogLikeliNormal",
                         "Normal"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    loadBody(std::string(kData) + "  <evaluation method=\"" + name +
             "\">\n    <compare modelled=\"sim\" measured=\"obs\"/>\n  </evaluation>\n");
    EXPECT_EQ(output, "");
    EXPECT_EQ(layout->comparisonLinks.size(), 1u);
  }
}

TEST_F(EvaluationSectionTest, CompareAttributeProblems) {
  struct Case {
    const char* name;
    const char* attributes;
    const char* messages;  // each line prefixed by the kind and "layout.xml:4 "
  };
  const Case cases[] = {
      {"missing modelled", "measured=\"obs\"",
       "E<compare> should have a [modelled] attribute.\n"
       "EThe [modelled] attribute of <compare> should not be empty.\n"},
      {"empty measured", "modelled=\"sim\" measured=\"\"",
       "EThe [measured] attribute of <compare> should not be empty.\n"},
      {"both missing, zero weight", "weight=\"0\"",
       "E<compare> should have a [modelled] attribute.\n"
       "EThe [modelled] attribute of <compare> should not be empty.\n"
       "E<compare> should have a [measured] attribute.\n"
       "EThe [measured] attribute of <compare> should not be empty.\n"
       "WThis <compare> is omitted due invalid or zero [weight] attribute.\n"},
      {"zero weight", "modelled=\"sim\" measured=\"obs\" weight=\"0\"",
       "WThis <compare> is omitted due invalid or zero [weight] attribute.\n"},
      {"negative weight", "modelled=\"sim\" measured=\"obs\" weight=\"-1\"",
       "WThis <compare> is omitted due invalid or zero [weight] attribute.\n"},
      {"NaN weight", "modelled=\"sim\" measured=\"obs\" weight=\"nan\"",
       "WThis <compare> is omitted due invalid or zero [weight] attribute.\n"},
      {"unknown modelled column", "modelled=\"simx\" measured=\"obs\"", "EInvalid <compare> tag.\n"},
      {"unknown measured column", "modelled=\"sim\" measured=\"Obs\"", "EInvalid <compare> tag.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(std::string(kData) +
             "  <evaluation method=\"NS\">\n"
             "    <compare " + c.attributes + "/>\n"
             "    <compare modelled=\"sim2\" measured=\"obs2\"/>\n"
             "  </evaluation>\n");
    std::string expected;
    // Walks one newline-ended line at a time, so every messages entry must end with a newline, or
    // the inner loop runs past its end.
    for (const char* line = c.messages; *line != '\0';) {
      const char* end = line;
      while (*end != '\n') ++end;
      expected += std::string(*line == 'E' ? "[Error]" : "[Warning]") + ": layout.xml:4 " +
                  std::string(line + 1, end) + "\n";
      line = end + 1;
    }
    // A rejected compare does not end the section, unlike a bad evaluation element.
    EXPECT_EQ(output, expected);
    // The next comparison is still read.
    EXPECT_EQ(comparedPairs(*layout), (std::vector<std::string>{"sim2/obs2"}));
  }
}

TEST_F(EvaluationSectionTest, WeightsAsRead) {
  loadBody(std::string(kData) +
           "  <evaluation method=\"NS\">\n"
           "    <compare modelled=\"sim\" measured=\"obs\" weight=\"abc\"/>\n"
           "    <compare modelled=\"sim2\" measured=\"obs2\"/>\n"
           "    <compare modelled=\"sim\" measured=\"obs2\" weight=\"2\"/>\n"
           "    <compare modelled=\"sim2\" measured=\"obs\" weight=\" 0.25kg\"/>\n"
           "  </evaluation>\n");
  EXPECT_EQ(output, "");
  // abc cannot be read and gives 1.0 without a message, a missing weight gives 1.0, and " 0.25kg"
  // reads as 0.25, with the leading blank skipped and the text after the number ignored. Zero,
  // negative and NaN weights are instead warned about and omitted.
  EXPECT_EQ(layout->evaluatorWeights, (std::vector<double>{1.0, 1.0, 2.0, 0.25}));
}

TEST_F(EvaluationSectionTest, SamePairTwiceKeepsTheFirstSwappedPairIsAnother) {
  loadBody(std::string(kData) +
           "  <evaluation method=\"NS\">\n"
           "    <compare modelled=\"sim\" measured=\"obs\" weight=\"3\"/>\n"
           "    <compare modelled=\"sim\" measured=\"obs\"/>\n"
           "  </evaluation>\n"
           "  <evaluation method=\"Normal\">\n"
           "    <compare modelled=\"sim\" measured=\"obs\"/>\n"
           "    <compare modelled=\"obs\" measured=\"sim\"/>\n"
           "  </evaluation>\n");
  EXPECT_EQ(output,
            "[Warning]: layout.xml:5 This <compare> tag has been already defined elsewhere.\n"
            "[Warning]: layout.xml:8 This <compare> tag has been already defined elsewhere.\n");
  EXPECT_EQ(comparedPairs(*layout), (std::vector<std::string>{"sim/obs", "obs/sim"}));
  EXPECT_EQ(layout->evaluatorWeights, (std::vector<double>{3.0, 1.0}));
  // The second kept comparison is the swapped pair from the Normal element.
  EXPECT_NE(dynamic_cast<kOSNSBoxCoxEvaluation*>(layout->evaluatorMethods[0]), nullptr);
  EXPECT_NE(dynamic_cast<kOSNormalLikelihoodEvaluation*>(layout->evaluatorMethods[1]), nullptr);
}

TEST_F(EvaluationSectionTest, WithoutDataTableEveryComparisonIsInvalid) {
  loadBody(
      "  <evaluation method=\"NS\">\n"
      "    <compare modelled=\"sim\" measured=\"obs\"/>\n"
      "  </evaluation>\n");
  EXPECT_EQ(output, "[Error]: layout.xml:3 Invalid <compare> tag.\n");
  EXPECT_TRUE(layout->comparisonLinks.empty());
  EXPECT_TRUE(layout->evaluatorMethods.empty());
}

TEST_F(EvaluationSectionTest, SettingsReachTheErrorModel) {
  loadBody(std::string(kData) +
           "  <evaluation method=\"Normal\">\n"
           "    <compare modelled=\"sim\" measured=\"obs\">\n"
           "      <settings><sigma>0.5</sigma><lambda_1>0.25</lambda_1></settings>\n"
           "    </compare>\n"
           "    <compare modelled=\"sim2\" measured=\"obs2\"/>\n"
           "  </evaluation>\n");
  ASSERT_EQ(layout->evaluatorMethods.size(), 2u);
  auto* first = dynamic_cast<kOSNormalLikelihoodEvaluation*>(layout->evaluatorMethods[0]);
  auto* second = dynamic_cast<kOSNormalLikelihoodEvaluation*>(layout->evaluatorMethods[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // lambda_1 in the settings sets lambda1.
  EXPECT_EQ(first->sigma, 0.5);
  EXPECT_EQ(first->lambda1, 0.25);
  // A comparison without settings keeps the defaults.
  EXPECT_EQ(second->sigma, 1.0);
  EXPECT_EQ(second->lambda1, 1.0);
}

TEST_F(EvaluationSectionTest, EvaluatorGetsTheWeightsAfterTheErrorModels) {
  const std::string evaluation =
      "  <evaluation method=\"NS\">\n"
      "    <compare modelled=\"sim\" measured=\"obs\" weight=\"2\"/>\n"
      "    <compare modelled=\"sim2\" measured=\"obs2\" weight=\"0.5\"/>\n"
      "  </evaluation>\n";
  loadBody(std::string(kData) + evaluation);
  // With data, parameters and two comparisons, validity is 2.
  EXPECT_EQ(layout->validity(), 2);
  ASSERT_NE(layout->evaluator(), nullptr);
  // Installing the error models sets every weight to 1; the layout's weights
  // come after and stay.
  EXPECT_EQ(layout->evaluator()->evaluatorWeights, (std::vector<double>{2.0, 0.5}));
  EXPECT_EQ(layout->evaluator()->comparisonLinks, layout->comparisonLinks);

  // Without a parameters section there is no evaluator: the layout keeps the
  // error models and releases them itself (ASan reports a leak or a double
  // release of either owner).
  loadBody("  <data src=\"data.txt\" timecol=\"t\"/>\n" + evaluation);
  // The same comparisons without a parameters element give validity 0.
  EXPECT_EQ(layout->validity(), 0);
  EXPECT_EQ(layout->evaluator(), nullptr);
  EXPECT_EQ(layout->evaluatorMethods.size(), 2u);
}
