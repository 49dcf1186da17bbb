// The real program on the shipped example with one slip each: a layout that
// lost an element at load is refused at the start (offline exit status 1, no
// file written), one that lost a comparison runs but is not evaluated, and
// one whose errors leave every element as written runs and scores as ever.
// (Served, a refused layout is never listened for: tests/server.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

namespace fs = std::filesystem;

const char kRefused[] = "Model setup is invalid to run.\n";
const char kNotEvaluated[] =
    "[Error]: 1 element of the evaluation was not loaded; the layout runs but is not "
    "evaluated.\n";
const char kScore[] = "\nResult: EVAL returned 86.5102\n\n";

class LoadLossProgramTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const fs::path examples = fs::path(LR_SOURCE_DIR) / "examples";
    for (const char* file : {"oecd_308_A.xml", "oecd_308_data.txt"})
      fs::copy_file(examples / file, file);
    std::ifstream in("oecd_308_A.xml");
    shipped_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The shipped layout with `from` replaced by `to` (unchanged when from is
  // empty), written as layout.xml.
  void writeLayout(const std::string& from, const std::string& to) {
    std::string text = shipped_;
    if (!from.empty()) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    writeFile("layout.xml", text);
  }

  static bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  std::string shipped_;
};

TEST_F(LoadLossProgramTest, TheShippedExampleWithOneSlipEach) {
  const std::string folder = (fs::current_path() / "models").string();
  // The model lost, and with it the six connections from it.
  const std::string modelLost =
      "[Error]: 7 elements of the layout were not loaded; it is not run.\n"
      "[Error]: Model types come from the plug-ins in \"" + folder + "\"; ";
  struct Case {
    const char* name;
    bool plugins;
    std::string from, to;
    // The end of the console of a refused layout; empty when it runs.
    std::string refusal;
    // What EVAL's console ends with when the layout runs.
    std::string evaluated;
  };
  const Case cases[] = {
      {"as shipped", true, "", "", "", kScore},
      {"started without models/", false, "", "",
       modelLost + "there is no such folder.\n" + kRefused, ""},
      {"misspelt type", true, "type=\"oecd_308_A\"", "type=\"oecd_308_a\"",
       modelLost + "the types found there are oecd_308_A.\n" + kRefused, ""},
      {"connection to a missing port", true, "sourceport=\"Mw\"", "sourceport=\"Mwater\"",
       std::string("[Error]: 1 element of the layout was not loaded; it is not run.\n") + kRefused,
       ""},
      {"filter with a missing attribute", true, "  <solver ",
       "  <filters><filter sourcedata=\"Pw_sim\" destdata=\"Pw_sim\" length=\"3\" "
       "center=\"1\"/></filters>\n  <solver ",
       std::string("[Error]: 1 element of the layout was not loaded; it is not run.\n") + kRefused,
       ""},
      {"unknown error model", true, "method=\"Normal\"", "method=\"normal\"", "",
       std::string(kNotEvaluated) + "*** Offline mode ***\n" +
           "Result: Model layout is not valid for EVAL.\n\n"},
      // Limits bind no value: the value is the shipped one, and so is the score.
      {"value outside its limits", true, "value=\"0.05\" min=\"0\" max=\"1\"",
       "value=\"0.05\" min=\"0.1\" max=\"1\"", "", kScore},
  };
  // The table RUN writes of the layout as shipped (the first case).
  std::string shippedTable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("models");
    if (c.plugins) installPlugins({"sediment_a"});
    fs::remove("model_layout.dot");
    writeLayout(c.from, c.to);

    ProgramResult run = runLayoutrunner({"layout.xml", "RUN", "run.txt"});
    ProgramResult eval = runLayoutrunner({"layout.xml", "EVAL"});
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(eval.status, 1);
      EXPECT_TRUE(endsWith(run.output, c.refusal)) << run.output;
      EXPECT_TRUE(endsWith(eval.output, c.refusal)) << eval.output;
      EXPECT_EQ(run.output.find("Offline mode"), std::string::npos) << run.output;
      EXPECT_FALSE(fileExists("run.txt"));
      EXPECT_FALSE(fileExists("model_layout.dot"));
      continue;
    }
    EXPECT_EQ(run.status, 0);
    // A layout that cannot be evaluated gets the not-valid reply, status 1.
    EXPECT_EQ(eval.status, c.evaluated == kScore ? 0 : 1);
    EXPECT_TRUE(endsWith(run.output, "\nResult: RUN completed.\n\n")) << run.output;
    EXPECT_TRUE(endsWith(eval.output, c.evaluated)) << eval.output;
    // The simulation is the shipped one, byte for byte.
    if (shippedTable.empty()) shippedTable = readFile("run.txt");
    EXPECT_EQ(readFile("run.txt"), shippedTable);
    EXPECT_TRUE(fileExists("model_layout.dot"));
    fs::remove("run.txt");
  }
}

// Two models of the shipped example's run that feed each other and no model
// downstream: the solver leaves them outside the network, so they would
// never be simulated and their column would stay 0. The layout is refused
// at the start; before, RUN completed with the column all 0.
TEST_F(LoadLossProgramTest, ALoopOutsideTheNetworkIsRefused) {
  installPlugins({"sediment_a", "passthrough"});
  std::string text = shipped_;
  const std::string column = "    <column>NER_sim</column>\n";
  text.replace(text.find(column), column.size(), column + "    <column>Loop</column>\n");
  const std::string solver = "  <solver ";
  text.replace(text.find(solver), solver.size(),
               "  <model type=\"passthrough\" id=\"p\"/>\n"
               "  <model type=\"passthrough\" id=\"q\"/>\n"
               "  <connection sourceobj=\"p\" sourceport=\"out\" destobj=\"q\" destport=\"in\"/>\n"
               "  <connection sourceobj=\"q\" sourceport=\"out\" destobj=\"p\" destport=\"in\"/>\n"
               "  <connection sourceobj=\"p\" sourceport=\"out\" destdata=\"Loop\"/>\n" +
                   solver);
  writeFile("layout.xml", text);
  // The solver numbers the models of the links between models first, the
  // destination of each link before its source.
  const std::string reported =
      "[Error]: There are models outside the network hierarchy:\n"
      "\t#0\tq\n"
      "\t#1\tp\n";
  const std::string refusal =
      "[Error]: 2 elements of the layout were not loaded; it is not run.\n" +
      std::string(kRefused);
  const std::vector<std::string> commands[] = {{"layout.xml", "RUN", "run.txt"},
                                                {"layout.xml", "EVAL"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1]);
    ProgramResult result = runLayoutrunner(command);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(reported), std::string::npos) << result.output;
    EXPECT_TRUE(endsWith(result.output, refusal)) << result.output;
    EXPECT_FALSE(fileExists("run.txt"));
    EXPECT_FALSE(fileExists("model_layout.dot"));
  }
}

}  // namespace
