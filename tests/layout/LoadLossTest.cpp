// What a layout that lost part of itself at load may still do: an error that
// leaves an element out (or changes it) makes the layout not runnable, one
// that leaves out a comparison makes it runnable but not evaluable, and an
// error that leaves every element as written, like every warning, changes
// nothing. printNotLoaded counts the elements, each once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"

namespace {

// An evaluable layout of the test model "linear" (y' = a).
const char kBody[] =
    "  <model type=\"linear\" id=\"m\"/>\n"
    "  <data src=\"table.txt\" timecol=\"t\"><column>sim</column></data>\n"
    "  <distribution name=\"flat\" type=\"uniform\" min=\"0\" max=\"10\"/>\n"
    "  <parameters>\n"
    "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\" distribution=\"flat\"/>\n"
    "  </parameters>\n"
    "  <connection sourceobj=\"m\" sourceport=\"y\" destdata=\"sim\"/>\n"
    "  <initials><initial variable=\"y\" value=\"0\"/></initials>\n"
    "  <evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/></evaluation>\n";

const char kNotRun1[] = "[Error]: 1 element of the layout was not loaded; it is not run.\n";
const char kNotRun2[] = "[Error]: 2 elements of the layout were not loaded; it is not run.\n";
const char kNotEvaluated1[] =
    "[Error]: 1 element of the evaluation was not loaded; the layout runs but is not "
    "evaluated.\n";

class LoadLossTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    installPlugins({"linear"});
    writeFile("table.txt", "t obs\n0 0\n1 1\n2 2\n");
    writeFile("series.txt", "1 2 3\n");
  }

  // The body with `from` replaced by `to`, or with `to` appended when `from`
  // is empty.
  static std::string edited(const std::string& from, const std::string& to) {
    std::string body = kBody;
    if (from.empty()) return body + to;
    const size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body;
  }

  // The folder in which the layout looks for plug-ins, as an absolute path.
  static std::string pluginFolder() {
    return (std::filesystem::current_path() / "models").string();
  }

  std::string notLoaded() {
    StdoutCapture capture;
    layout->printNotLoaded();
    return capture.release();
  }
};

TEST_F(LoadLossTest, ErrorsThatLoseAnElementRefuseTheLayout) {
  const std::string typesFound =
      "[Error]: Model types come from the plug-ins in \"" + pluginFolder() +
      "\"; the types found there are linear.\n";
  const std::string noTypeModel = "  <model id=\"x\"/>\n";
  const std::string missingPort =
      "  <connection sourceobj=\"m\" sourceport=\"z\" destdata=\"sim\"/>\n";
  struct Case {
    const char* name;
    std::string from;  // empty: `to` is appended
    std::string to;
    int validity;
    std::string notLoaded;  // what printNotLoaded prints
  };
  const Case cases[] = {
      {"as written", "", "", 2, ""},

      // One element lost, whatever the number of its errors.
      {"model without type", "", noTypeModel, 0, kNotRun1},
      {"model of an unknown type", "", "  <model type=\"nosuch\" id=\"x\"/>\n", 0,
       kNotRun1 + typesFound},
      {"initial without value", "<initial variable=\"y\" value=\"0\"/>",
       "<initial variable=\"y\" value=\"0\"/><initial variable=\"y\"/>", 0, kNotRun1},
      {"parameter without a number", "  </parameters>",
       "    <parameter name=\"b\" value=\"x\"/>\n  </parameters>", 0, kNotRun1},
      {"parameter file that cannot be read", "<parameters>", "<parameters src=\"nosuch.txt\">", 0,
       kNotRun1},
      {"prior not declared", "distribution=\"flat\"", "distribution=\"steep\"", 0, kNotRun1},
      {"one limit only", "min=\"0\" max=\"10\" distribution", "min=\"0\" distribution", 0,
       kNotRun1},
      {"limits swapped", "min=\"0\" max=\"10\" distribution", "min=\"10\" max=\"0\" distribution",
       0, kNotRun1},
      {"distribution of an unknown type", "", "  <distribution name=\"d\" type=\"Normal\"/>\n", 0,
       kNotRun1},
      {"distribution setting not a number", "",
       "  <distribution name=\"d\" type=\"normal\" mean=\"0\" stdev=\"wide\"/>\n", 0, kNotRun1},
      {"distribution name used twice", "",
       "  <distribution name=\"flat\" type=\"uniform\" min=\"0\" max=\"5\"/>\n", 0, kNotRun1},
      {"connection to a missing port", "", missingPort, 0, kNotRun1},
      {"connection with an attribute omitted", "",
       "  <connection sourceobj=\"m\" sourceport=\"y\" destdata=\"sim\" proportionkey=\"a\"/>\n",
       0, kNotRun1},
      {"filter without function", "",
       "  <filters><filter sourcedata=\"sim\" destdata=\"sim\" length=\"2\" center=\"0\"/>"
       "</filters>\n",
       0, kNotRun1},
      {"filter refused by its setter", "",
       "  <filters><filter sourcedata=\"sim\" destdata=\"sim\" length=\"2\" center=\"0\" "
       "function=\"Average\"/></filters>\n",
       0, kNotRun1},
      {"script without its files", "", "  <script command=\"true\" phase=\"pre\" order=\"1\"/>\n",
       0, kNotRun1},
      {"series file that cannot be opened", "<column>sim</column>",
       "<column srcseries=\"nosuch.txt\">sim</column>", 0, kNotRun1},
      {"column with both series", "<column>sim</column>",
       "<column srcseries=\"series.txt\" destseries=\"out.txt\">sim</column>", 0, kNotRun1},
      {"two elements lost", "", noTypeModel + missingPort, 0, kNotRun2},
      {"an element and a comparison lost", "  <evaluation method=\"NS\">",
       noTypeModel + "  <evaluation method=\"Normall\">", 0, kNotRun2},

      // A comparison lost: the layout runs as written, but scores would miss it.
      {"unknown error model", "method=\"NS\"", "method=\"Normall\"", 1, kNotEvaluated1},
      {"comparison of a missing column", "</evaluation>",
       "<compare modelled=\"sim\" measured=\"nosuch\"/></evaluation>", 1, kNotEvaluated1},
      {"comparison without measured column", "</evaluation>",
       "<compare modelled=\"sim\"/></evaluation>", 1, kNotEvaluated1},
      {"evaluation without comparisons", "", "  <evaluation method=\"NS\"/>\n", 1,
       kNotEvaluated1},

      // Every element as written: told, and the layout stays as it was.
      {"value outside its limits", "value=\"1\" min=\"0\"", "value=\"11\" min=\"0\"", 2, ""},
      {"distribution without a name", "",
       "  <distribution type=\"normal\" mean=\"0\" stdev=\"1\"/>\n", 2, ""},
      {"optimizer without an evaluator",
       "  <evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/></evaluation>\n",
       "  <optimizer><nelder-mead/></optimizer>\n", 1, ""},
      {"comparison of weight 0 (a warning)", "</evaluation>",
       "<compare modelled=\"obs\" measured=\"sim\" weight=\"0\"/></evaluation>", 2, ""},
      {"initial of no state variable (a warning)", "<initial variable=\"y\" value=\"0\"/>",
       "<initial variable=\"y\" value=\"0\"/><initial variable=\"q\" value=\"1\"/>", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(edited(c.from, c.to));
    EXPECT_EQ(layout->validity(), c.validity) << output;
    EXPECT_EQ(notLoaded(), c.notLoaded) << output;
    // Every case but the first was told while the file was read.
    EXPECT_EQ(output.empty(), c.from.empty() && c.to.empty()) << output;
  }
}

// A layout that lost a comparison but cannot run for another reason (here a
// loop of models upstream of a model: no solver) is not said to run.
TEST_F(LoadLossTest, ALayoutThatCannotRunIsNotSaidToRun) {
  installPlugins({"passthrough"});
  const std::string loop =
      "  <model type=\"passthrough\" id=\"p\"/>\n"
      "  <model type=\"passthrough\" id=\"q\"/>\n"
      "  <model type=\"passthrough\" id=\"r\"/>\n"
      "  <connection sourceobj=\"p\" sourceport=\"out\" destobj=\"q\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"q\" sourceport=\"out\" destobj=\"p\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"p\" sourceport=\"out\" destobj=\"r\" destport=\"in\"/>\n";
  loadBody(edited("  <evaluation method=\"NS\">", loop + "  <evaluation method=\"Normall\">"));
  ASSERT_NE(output.find("[Error]: Could not create solver.\n"), std::string::npos) << output;
  EXPECT_EQ(layout->validity(), 0);
  EXPECT_EQ(notLoaded(), kNotRun1);
}

// Models that reach no model whose outputs feed no other model (a loop off
// to the side, and whatever feeds it) are left outside the network and never
// stepped: their columns would stay 0. Each counts as an element lost.
TEST_F(LoadLossTest, ModelsOutsideTheNetworkRefuseTheLayout) {
  installPlugins({"passthrough"});
  auto model = [](const std::string& id) {
    return "  <model type=\"passthrough\" id=\"" + id + "\"/>\n";
  };
  auto link = [](const std::string& from, const std::string& to) {
    return "  <connection sourceobj=\"" + from + "\" sourceport=\"out\" destobj=\"" + to +
           "\" destport=\"in\"/>\n";
  };
  const std::string intoLoopColumn =
      "  <connection sourceobj=\"p\" sourceport=\"out\" destdata=\"loop\"/>\n";
  const std::string loop = model("p") + model("q") + link("p", "q") + link("q", "p");
  const std::string reported = "[Error]: There are models outside the network hierarchy:\n";
  struct Case {
    const char* name;
    std::string added;
    std::string method;  // of the evaluation
    int validity;
    std::string notLoaded;
    bool outside;  // whether the solver reports models outside the network
  };
  const Case cases[] = {
      {"a loop that writes a column", loop + intoLoopColumn, "NS", 0, kNotRun2, true},
      {"a loop with a model that feeds it", loop + model("r") + link("r", "p") + intoLoopColumn,
       "NS", 0, "[Error]: 3 elements of the layout were not loaded; it is not run.\n", true},
      {"a loop that writes nothing", loop, "NS", 0, kNotRun2, true},
      {"a loop and a comparison lost", loop + intoLoopColumn, "Normall", 0,
       "[Error]: 3 elements of the layout were not loaded; it is not run.\n", true},
      // A chain ends at a model whose outputs feed no model: all stepped.
      {"a chain",
       model("p") + model("q") + link("p", "q") +
           "  <connection sourceobj=\"q\" sourceport=\"out\" destdata=\"loop\"/>\n",
       "NS", 2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body =
        edited("<column>sim</column>", "<column>sim</column><column>loop</column>") + c.added;
    const std::string method = "method=\"NS\"";
    body.replace(body.find(method), method.size(), "method=\"" + c.method + "\"");
    loadBody(body);
    EXPECT_EQ(output.find(reported) != std::string::npos, c.outside) << output;
    EXPECT_EQ(output.find("Could not create solver"), std::string::npos) << output;
    EXPECT_EQ(layout->validity(), c.validity) << output;
    EXPECT_EQ(notLoaded(), c.notLoaded) << output;
  }
}

// An optimizer without an evaluator is told of, unless the evaluator is
// missing because the comparisons were lost: the count line says so, and a
// line about the optimizer would read as a second mistake.
TEST_F(LoadLossTest, TheOptimizerIsToldOfUnlessTheComparisonsWereLost) {
  const std::string evaluation =
      "  <evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/></evaluation>\n";
  const std::string optimizer = "  <optimizer><nelder-mead/></optimizer>\n";
  const std::string parameters =
      "  <parameters>\n"
      "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\" distribution=\"flat\"/>\n"
      "  </parameters>\n";
  const std::string missingColumn = "<compare modelled=\"sim\" measured=\"nosuch\"/></evaluation>";
  struct Case {
    const char* name;
    std::string from, to;  // to has the optimizer
    int validity;
    bool told;
  };
  const Case cases[] = {
      {"no evaluation", evaluation, optimizer, 1, true},
      {"the error model lost", evaluation,
       "  <evaluation method=\"Normall\"><compare modelled=\"sim\" measured=\"obs\"/>"
       "</evaluation>\n" + optimizer,
       1, false},
      {"the only comparison lost", evaluation,
       "  <evaluation method=\"NS\">" + missingColumn + "\n" + optimizer, 1, false},
      {"an evaluation without comparisons", evaluation,
       "  <evaluation method=\"NS\"/>\n" + optimizer, 1, false},
      // One comparison is left: the evaluator is missing for want of a
      // parameter store, which the line tells as before.
      {"no parameters and a comparison lost", parameters,
       optimizer + "  <evaluation method=\"NS\">" + missingColumn + "\n", 0, true},
      // Evaluated: the optimizer is configured, nothing is said.
      {"one of two comparisons lost", "</evaluation>", missingColumn + "\n" + optimizer, 1,
       false},
  };
  const std::string told = "There is no optimizer to configure.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(edited(c.from, c.to));
    EXPECT_EQ(layout->validity(), c.validity) << output;
    EXPECT_EQ(output.find(told) != std::string::npos, c.told) << output;
  }
}

TEST_F(LoadLossTest, ErrorsAfterLoadingChangeNothing) {
  loadBody(kBody);
  ASSERT_EQ(layout->validity(), 2) << output;
  // The analyses report their own problems through the same function.
  StdoutCapture capture;
  layout->printError("Something went wrong in a command.", nullptr, 1);
  layout->printError("Something else went wrong.", nullptr, 2);
  capture.release();
  EXPECT_EQ(layout->validity(), 2);
  EXPECT_EQ(notLoaded(), "");
}

TEST_F(LoadLossTest, AMissingTypeNamesTheFolderSearchedForPlugIns) {
  const std::string searched =
      "[Error]: Model types come from the plug-ins in \"" + pluginFolder() + "\"; ";
  // Without its type the model is lost, and with it the connection from it.
  const std::string lost2 = kNotRun2;
  struct Case {
    const char* name;
    std::vector<std::string> plugins;  // none: no models/ folder at all
    bool folder;
    std::string notLoaded;
  };
  const Case cases[] = {
      {"no folder", {}, false, lost2 + searched + "there is no such folder.\n"},
      {"an empty folder", {}, true, lost2 + searched + "no model type was found there.\n"},
      {"other types", {"integrator", "passthrough"}, true,
       lost2 + searched + "the types found there are integrator, passthrough.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("models");
    if (c.folder) std::filesystem::create_directory("models");
    if (!c.plugins.empty()) installPlugins(c.plugins);
    loadBody(kBody);
    EXPECT_EQ(layout->validity(), 0) << output;
    EXPECT_EQ(notLoaded(), c.notLoaded) << output;
  }
}

}  // namespace
