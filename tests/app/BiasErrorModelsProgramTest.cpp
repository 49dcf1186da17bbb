// The bias error models through the real program: a layout whose data->data
// connection copies a column of the data file into the modelled column, so
// EVAL scores known modelled values against the measurements. One test-plug-in
// model, connected elsewhere, keeps the solver valid.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

// Rows 0..3 (row 0 the starting point, never scored): the driver U, the
// measurements y_obs and the values m_src that are copied into M.
const char* kHeader = "time U y_obs m_src\n0 0 0 0\n";
// y - m = -0.5, 0.25, -1.
const char* kRows = "1 1 2 2.5\n2 2 3 2.75\n3 0 4 5\n";
// y - m = 0.3, -0.2, 0.5.
const char* kCloserRows = "1 1 2.8 2.5\n2 2 2.55 2.75\n3 0 5.5 5\n";

std::string copyLayout(const std::string& method, const std::string& settings) {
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
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
         "  <connection sourcedata=\"m_src\" destdata=\"M\"/>\n"
         "  <initials>\n"
         "    <initial variable=\"y\" value=\"0\"/>\n"
         "  </initials>\n"
         "  <evaluation method=\"" +
         method +
         "\">\n"
         "    <compare modelled=\"M\" measured=\"y_obs\">\n"
         "      <settings>" +
         settings +
         "</settings>\n"
         "    </compare>\n"
         "  </evaluation>\n"
         "</layout>\n";
}

class BiasErrorModelsProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
  }
};

TEST_F(BiasErrorModelsProgram, EvalScoresTheCopiedColumn) {
  struct Case {
    const char* method;
    const char* rows;
    const char* settings;
    const char* reply;
  };
  const Case cases[] = {
      {"IDAR", kRows, "<beta>1</beta><sigma_b2>1</sigma_b2><kappa>0</kappa><driver>U</driver>",
       "Result: EVAL returned 3.48166\n"},
      {"BIAS", kCloserRows,
       "<sigma_b2>1</sigma_b2><beta>1</beta><sigma_e2>0.5</sigma_e2><kappa>0</kappa><kappa_e>0</kappa_e>"
       "<driver>U</driver><lambda_1>1</lambda_1>",
       "Result: EVAL returned 3.46173\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    writeFile("data.txt", std::string(kHeader) + c.rows);
    writeFile("layout.xml", copyLayout(c.method, c.settings));
    const ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(c.reply), std::string::npos) << result.output;
  }
}

}  // namespace
