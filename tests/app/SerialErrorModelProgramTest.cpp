// The AR(1)-SEP and oscillating error models through the real program: EVAL
// of layouts whose modelled column is a copy of a data column, so the scores
// are those of the error models on known residuals; the oscillator's debug
// table in the working directory, also when it cannot be written or would
// replace the layout's data file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

// The model m1 keeps the solver valid; the connection from A to M makes the
// modelled column a copy of A on every simulated row.
std::string copyLayout(const std::string& dataFile, const std::string& method,
                       const std::string& settings) {
  return "<?xml version=\"1.0\"?>\n"
         "<layout version=\"0.2\">\n"
         "  <model type=\"linear\" id=\"m1\"/>\n"
         "  <data src=\"" + dataFile + "\" timecol=\"t\">\n"
         "    <column>M</column>\n"
         "    <column>y_sim</column>\n"
         "  </data>\n"
         "  <parameters>\n"
         "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n"
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
         "  <connection sourcedata=\"A\" destdata=\"M\"/>\n"
         "  <initials>\n"
         "    <initial variable=\"y\" value=\"0\"/>\n"
         "  </initials>\n"
         "  <evaluation method=\"" + method + "\">\n"
         "    <compare modelled=\"M\" measured=\"Y\">\n"
         "      <settings>" + settings + "</settings>\n"
         "    </compare>\n"
         "  </evaluation>\n"
         "</layout>\n";
}

// t = 0..9 with A - Y = 0.5 throughout.
std::string oscillatorData() {
  std::string text = "t A Y\n";
  for (int t = 0; t < 10; ++t) text += std::to_string(t) + " 1.5 1\n";
  return text;
}

const char* kDebugTable =
    "t\tx\tv\ta\tkick\tloglik\tinput\tsigma\tm\tc\tk\n"
    "4.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "5.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "6.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "7.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "8.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "9.000000\t0.500000\t0.000000\t0.000000\t0.500000\t-1.043939\t1.000000\t1.000000\t1.000000\t0.500000\t1.000000\n"
    "\n\n*** Loglikelihood is:\t6.263631\n\n";

const char* kScore = "\nResult: EVAL returned 6.26363\n\n";

class SerialErrorModelProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
  }

  static bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(SerialErrorModelProgram, ARSEPScoresTheCopiedColumn) {
  writeFile("data.txt", "t A Y\n0 9 9\n1 2.5 2\n2 3 3.25\n3 3 2\n");
  writeFile("layout.xml",
            copyLayout("data.txt", "AR1 with SEP innovations",
                       "<beta>0.5</beta><xi>2</xi><fi>0.5</fi><sigma_0>0.5</sigma_0>"
                       "<sigma_1>0.2</sigma_1><mu>1.5</mu>"));
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(endsWith(result.output, "\nResult: EVAL returned 3.6056\n\n")) << result.output;
}

TEST_F(SerialErrorModelProgram, OscillatorWritesItsDebugTable) {
  writeFile("data.txt", oscillatorData());
  writeFile("layout.xml", copyLayout("data.txt", "Oscillating Error", ""));
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(endsWith(result.output, kScore)) << result.output;
  EXPECT_EQ(readFile("eval_debug.txt"), kDebugTable);
}

TEST_F(SerialErrorModelProgram, ADebugTableThatCannotBeWrittenLeavesTheScore) {
  writeFile("data.txt", oscillatorData());
  writeFile("layout.xml", copyLayout("data.txt", "Oscillator", ""));
  ASSERT_EQ(mkdir("eval_debug.txt", 0755), 0);
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_TRUE(endsWith(result.output, kScore)) << result.output;
  EXPECT_EQ(count(result.output,
                  "[Warning]: Cannot write \"eval_debug.txt\"; the oscillating error model for M "
                  "scores without it.\n"),
            1u)
      << result.output;
}

// A layout that reads a file of the debug table's name keeps it: the refusal
// is said once, when the comparison is read, and the score stays.
TEST_F(SerialErrorModelProgram, TheDebugTableNeverReplacesTheDataFile) {
  const std::string data = oscillatorData();
  writeFile("eval_debug.txt", data);
  writeFile("layout.xml", copyLayout("eval_debug.txt", "Oscillator", ""));
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_TRUE(endsWith(result.output, kScore)) << result.output;
  const std::string refusal = "[Error]: \"eval_debug.txt\" is an input file and is not overwritten.\n";
  EXPECT_EQ(count(result.output, refusal), 1u) << result.output;
  EXPECT_LT(result.output.find(refusal), result.output.find("*** Offline mode ***"));
  EXPECT_EQ(count(result.output, "Cannot write"), 0u) << result.output;
  EXPECT_EQ(readFile("eval_debug.txt"), data);
}

// A parameter file a command loads is an input from then on: the debug table
// is asked again at the load, so it never replaces that file, whatever path
// leads to it; the score stays. Any other parameter file leaves the table on.
TEST_F(SerialErrorModelProgram, TheDebugTableNeverReplacesAParameterFileACommandLoads) {
  struct Case {
    const char* name;
    const char* loaded;  // the file EVAL loads
    bool link;           // eval_debug.txt is a link to it
    bool refused;
  };
  const Case cases[] = {
      {"the debug table's own name", "eval_debug.txt", false, true},
      {"a link to the loaded file", "p.txt", true, true},
      {"another file", "p.txt", false, false},
  };
  const std::string parameters = "a: 2\n";
  const std::string refusal = "[Error]: \"eval_debug.txt\" is an input file and is not overwritten.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("eval_debug.txt");
    writeFile("data.txt", oscillatorData());
    writeFile("layout.xml", copyLayout("data.txt", "Oscillator", ""));
    writeFile(c.loaded, parameters);
    if (c.link) std::filesystem::create_symlink(c.loaded, "eval_debug.txt");
    ProgramResult result = runLayoutrunner({"layout.xml", "EVAL", c.loaded});
    EXPECT_TRUE(endsWith(result.output, kScore)) << result.output;
    EXPECT_EQ(count(result.output, "Cannot write"), 0u) << result.output;
    EXPECT_EQ(readFile(c.loaded), parameters);
    if (c.refused) {
      EXPECT_EQ(count(result.output, refusal), 1u) << result.output;
      EXPECT_GT(result.output.find(refusal), result.output.find("*** Offline mode ***"));
    } else {
      EXPECT_EQ(count(result.output, refusal), 0u) << result.output;
      EXPECT_EQ(readFile("eval_debug.txt"), kDebugTable);
    }
  }
}

}  // namespace
