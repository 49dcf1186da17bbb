// EVAL of the quantile error models through the real program: the modelled
// column is a copy of a data column made by a "data->data" connection at
// every step, so the scores are those of fixed series; the test plug-in
// model "linear" keeps the solver valid.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

// Row 0 is the starting point: never stepped nor scored, so its 100s count
// nowhere. A holds the modelled values that the connection copies into M.
const char kData[] =
    "time A Y T\n"
    "0 100 100 100\n"
    "1 1.5 1 3\n"
    "2 2.5 2 3\n"
    "3 3 3 3\n"
    "4 4 4 3\n"
    "5 5 5 3\n"
    "6 6.5 6 3\n"
    "7 7 7 3\n"
    "8 8 8 3\n"
    "9 9 9 3\n"
    "10 11 10 3\n";

std::string layout(const std::string& method, const std::string& measured, const std::string& settings) {
  return "<?xml version=\"1.0\"?>\n"
         "<layout version=\"0.2\">\n"
         "  <model type=\"linear\" id=\"m1\"/>\n"
         "  <data src=\"data.txt\" timecol=\"time\">\n"
         "    <column>M</column>\n"
         "    <column>y_sim</column>\n"
         "  </data>\n"
         "  <parameters>\n"
         "    <parameter name=\"a\" value=\"1\"/>\n"
         "  </parameters>\n"
         "  <connection sourcedata=\"A\" destdata=\"M\"/>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
         "  <initials>\n"
         "    <initial variable=\"y\" value=\"0\"/>\n"
         "  </initials>\n"
         "  <evaluation method=\"" +
         method +
         "\">\n"
         "    <compare modelled=\"M\" measured=\"" +
         measured + "\">\n      <settings>" + settings +
         "</settings>\n"
         "    </compare>\n"
         "  </evaluation>\n"
         "</layout>\n";
}

class QuantileEvalProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
    writeFile("data.txt", kData);
  }
};

TEST_F(QuantileEvalProgram, EvalPrintsTheScore) {
  struct Case {
    const char* method;
    const char* measured;
    const char* settings;
    const char* reply;
  };
  const Case cases[] = {
      {"QuantileNormal", "Y", "", "Result: EVAL returned 3.21327\n"},
      {"Quantile Error", "Y", "", "Result: EVAL returned 5.6997\n"},
      {"QNormal", "Y", "<quantspacing>0.1</quantspacing>", "Result: EVAL returned 4.61146\n"},
      // Tied measured quantiles make an impossible point: 0.99 * DBL_MAX is a
      // score of its own, not the evaluator's failure value.
      {"QNormal", "T", "", "Result: EVAL returned 1.77972e+308\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.settings);
    writeFile("layout.xml", layout(c.method, c.measured, c.settings));
    ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
    EXPECT_EQ(result.status, 0);
    const std::string tail = std::string(c.reply) + "\n";
    ASSERT_GE(result.output.size(), tail.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail) << result.output;
  }
}

}  // namespace
