// The command interpreter answers a request whose operation failed as a
// failure: "@<KEYWORD> failed." (EVAL: the score of a failed evaluation), and
// tells its caller that the request was not carried out. A parameter file
// that cannot be loaded stops its command before anything runs. The layouts
// are loaded in this process, so the tests can look into them afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/LayoutCommandTest.h"
#include "support/StdoutCapture.h"
#include "LayoutFixtures.h"
#include "ReplyCases.h"

namespace {

namespace fs = std::filesystem;
using namespace layoutfixtures;

// --- the shipped example ----------------------------------------------------------

class ShippedExampleReplies : public LayoutCommandTest {
protected:
  void SetUp() override {
    LayoutCommandTest::SetUp();
    installPlugins({"sediment_a"});
    replycases::writeReplyCaseFiles();
    loadLayout(readFile("layout.xml"));
    ASSERT_EQ(setup->validity(), 2);
  }

  // The contents of the best files that the samplers write.
  std::vector<std::pair<std::string, std::string>> bestFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 9 && name.compare(name.size() - 9, 9, "_best.txt") == 0) {
        files.emplace_back(name, readFile(name));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(ShippedExampleReplies, EachRequestIsAnsweredAsItWasCarriedOut) {
  const std::vector<double> layoutValues = setup->parameters()->plainValues();
  for (const replycases::ReplyCase& c : replycases::replyCases()) {
    const std::string request = replycases::requestOf(c);
    SCOPED_TRACE(request);
    EXPECT_EQ(send(request), c.reply);
    EXPECT_EQ(carriedOut_, c.carriedOut);
    replycases::expectConsoleAndFiles(c, printed_);
    // Nothing was loaded.
    if (!c.carriedOut) {
      EXPECT_EQ(setup->parameters()->plainValues(), layoutValues);
    }
  }
}

// A file without a "name: value" line (the layout, the sample file) given to
// DO_BEST_SERIES after a sampler's run: the best files of the run stay, byte
// for byte.
TEST_F(ShippedExampleReplies, DoBestSeriesOfAFileWithoutParametersKeepsTheSamplersFiles) {
  ASSERT_EQ(send("@MCMC|s.txt|20|5\n"), "@MCMC completed.\n");
  const auto files = bestFiles();
  ASSERT_EQ(files.size(), 17u);  // the parameters and four series per compared column
  for (const char* file : {"layout.xml", "s.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(send(std::string("@DO_BEST_SERIES|") + file + "\n"), "@DO_BEST_SERIES failed.\n");
    EXPECT_FALSE(carriedOut_);
    EXPECT_EQ(printed_, std::string("[Error]: Parameter file \"") + file +
                            "\" holds no parameter.\n");
    EXPECT_EQ(bestFiles(), files);
  }
}

// --- every command on a small layout -----------------------------------------------

class CommandFailures : public LayoutCommandTest {
protected:
  void SetUp() override {
    LayoutCommandTest::SetUp();
    installPlugins({"linear"});
    writeFile("data.txt", kData);
    writeFile("negative.txt", "a: -1\n");  // the linear model fails every step
    writeFile("comments.txt", "# a: 2\n\n");
    writeFile("blank.txt", "\n");
    writeFile("s.txt", "step\ta\tburn_in\n0\t2\t0\n1\t3\t1\n2\t4\t1\n");
    writeFile("failing.txt", "step\ta\tburn_in\n0\t-1\t1\n1\t-2\t1\n");
    writeFile("conf", "a file where CONF_VESTRA wants a folder\n");
  }
};

// Each request on a freshly loaded layout: the reply, whether it was carried
// out, and what became of its output.
TEST_F(CommandFailures, EachCommandFailsWhenItsOperationFails) {
  std::string negativeLayout = evaluableLayout();
  negativeLayout.replace(negativeLayout.find("value=\"1\""), 9, "value=\"-1\"");
  // The swarm alone, on a range that is no finite number: it refuses.
  const std::string parameter = "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n";
  std::string unboundedSwarm = evaluableLayout();
  unboundedSwarm.replace(unboundedSwarm.find(parameter), parameter.size(),
                         "    <parameter name=\"a\" value=\"1\" min=\"-inf\" max=\"inf\"/>\n");
  unboundedSwarm.replace(unboundedSwarm.find("</layout>"), 9,
                         "  <optimizer><particle-swarm active=\"1\" size=\"2\" maxnumrounds=\"1\"/>"
                         "<nelder-mead active=\"0\"/></optimizer>\n</layout>");
  // No parameter: the simplex refuses.
  std::string withoutParameters = evaluableLayout();
  withoutParameters.erase(withoutParameters.find(parameter), parameter.size());
  // A simplex of no rounds is asked for no trial.
  std::string noRounds = evaluableLayout();
  noRounds.replace(noRounds.find("</layout>"), 9,
                   "  <optimizer><nelder-mead maxnumrounds=\"0\"/></optimizer>\n</layout>");
  struct Case {
    std::string request;
    std::string reply;
    bool carriedOut;
    const char* output;   // a file the request names, or nullptr
    bool outputWritten;
    std::string layout;   // "" for evaluableLayout()
  };
  const Case cases[] = {
      // The table is written also after a simulation that did not solve.
      {"@RUN|negative.txt|out.txt\n", "@RUN failed.\n", false, "out.txt", true, ""},
      // A parameter file without a parameter line stops its command.
      {"@RUN|comments.txt|out.txt\n", "@RUN failed.\n", false, "out.txt", false, ""},
      {"@RUN_VESTRA|blank.txt|v.txt\n", "@RUN_VESTRA failed.\n", false, "v.txt", false, ""},
      {"@EVAL|comments.txt\n", "@EVAL returned 1.79769e+308\n", false, nullptr, false, ""},
      {"@EVAL|negative.txt\n", "@EVAL returned 1.79769e+308\n", false, nullptr, false, ""},
      // The starting values are loaded before the numbers are checked: a
      // file that cannot be loaded fails first.
      {"@MCMC|s2.txt|0|1|nosuch.txt\n", "@MCMC failed.\n", false, "s2.txt", false, ""},
      {"@MCMC_HAARIO|s2.txt|10|1|comments.txt\n", "@MCMC failed.\n", false, "s2.txt", false,
       ""},
      {"@SENS_LOC|nosuch|r.txt\n", "@SENS_LOC failed.\n", false, "r.txt", false, ""},
      {"@SENS_REG|nosuch|0.1|r.txt|3\n", "@SENS_REG failed.\n", false, "r.txt", false, ""},
      // Every draw set fails: the report analyses nothing.
      {"@SENS_REG|y_sim|0.1|r.txt|3\n", "@SENS_REG failed.\n", false, nullptr, false,
       negativeLayout},
      // An optimizer refused its input: no trial ran, the starting values
      // are saved.
      {"@CAL|o.txt\n", "@CAL failed.\n", false, "o.txt", true, unboundedSwarm},
      {"@CAL|o.txt\n", "@CAL failed.\n", false, "o.txt", true, withoutParameters},
      {"@CONF_VESTRA|conf\n", "@CONF_VESTRA failed.\n", false, nullptr, false, ""},
      {"@SAMPLE_HIST|nosuch.txt|h.txt|0\n", "@SAMPLE_HIST failed.\n", false, "h.txt", false, ""},
      // Every row failed: the table says so, and the command fails.
      {"@RUN_SAMPLE|failing.txt|out.txt\n", "@RUN_SAMPLE failed.\n", false, "out.txt", true, ""},
      {"@DO_SERIES|failing.txt|3\n", "@DO_SERIES failed.\n", false, nullptr, false, ""},
      // Its files are written all the same.
      {"@DO_BEST_SERIES|negative.txt\n", "@DO_BEST_SERIES failed.\n", false,
       "_par_mcmc_best.txt", true, ""},
      {"@SEQ_CAL|flag|/nonexistent/o.txt\n", "@SEQ_CAL failed.\n", false, nullptr, false, ""},
      // Times are not adjusted; the windows still run and the table is saved.
      {"@SEQ_INP|flag|time|o.txt\n", "@SEQ_INP failed.\n", false, "o.txt", true, ""},
      {"@SEQ_INP|flag|nosuch|o.txt\n", "@SEQ_INP failed.\n", false, "o.txt", true, ""},
      // Carried out: a search without a match, a calibration asked for no
      // trial, a burn-in past the last row (an empty report), a table without
      // the flag column (one window).
      {"@HELP|xyz\n", "@HELP completed.\n", true, nullptr, false, ""},
      {"@CAL|o.txt\n", "@CAL completed.\n", true, "o.txt", true, noRounds},
      {"@SAMPLE_HIST|s.txt|h.txt|5\n", "@SAMPLE_HIST completed.\n", true, "h.txt", true, ""},
      {"@SEQ_CAL|flag|o.txt\n", "@SEQ_CAL completed.\n", true, "o.txt", true, ""},
      {"@RUN_SAMPLE|s.txt|out.txt\n", "@RUN_SAMPLE completed.\n", true, "out.txt", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    for (const char* file : {"out.txt", "v.txt", "s2.txt", "r.txt", "h.txt", "o.txt",
                             "_par_mcmc_best.txt"}) {
      fs::remove(file);
    }
    loadLayout(c.layout.empty() ? evaluableLayout() : c.layout);
    EXPECT_EQ(send(c.request), c.reply) << printed_;
    EXPECT_EQ(carriedOut_, c.carriedOut);
    if (c.output != nullptr) {
      EXPECT_EQ(fileExists(c.output), c.outputWritten) << c.output;
    }
  }
}

// A parameter file that holds no parameter leaves the store as it was, in
// either form; a tab-form file would otherwise have emptied it.
TEST_F(CommandFailures, AFileWithoutParametersLeavesTheStore) {
  loadLayout(evaluableLayout());
  struct Case {
    const char* request;
    const char* reply;
    const char* file;
  };
  const Case cases[] = {
      {"@RUN|comments.txt|out.txt\n", "@RUN failed.\n", "comments.txt"},
      {"@RUN_VESTRA|blank.txt|v.txt\n", "@RUN_VESTRA failed.\n", "blank.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(send(c.request), c.reply);
    EXPECT_EQ(printed_, std::string("[Error]: Parameter file \"") + c.file +
                            "\" holds no parameter.\n");
    EXPECT_EQ(setup->parameters()->namesForPlainValues(), std::vector<std::string>{"a"});
    EXPECT_EQ(setup->parameters()->plainValues(), std::vector<double>{1.0});
  }
}

// --- keys of a parameter file that nothing takes -------------------------------------

// A colon-form file loaded by a command warns once for each key that no
// model takes (as a parameter under its attributes, or as the initial value
// of a state variable under its id) and no evaluation setting follows; such
// a key is loaded all the same.
TEST_F(CommandFailures, KeysThatNothingTakesAreNamedOnce) {
  const std::string layout =
      "<?xml version=\"1.0\"?>\n"
      "<layout version=\"0.2\">\n"
      "  <model type=\"linear\" id=\"m1\"><attribute>lake</attribute></model>\n"
      "  <data src=\"data.txt\" timecol=\"time\"><column>y_sim</column></data>\n"
      "  <parameters>\n"
      "    <parameter name=\"a\" value=\"1\"/>\n"
      "    <parameter name=\"sigma\" domain=\"y_sim\" value=\"1\"/>\n"
      "  </parameters>\n"
      "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
      "  <evaluation method=\"Normal\"><compare modelled=\"y_sim\" measured=\"y_obs\"/>"
      "</evaluation>\n"
      "</layout>\n";
  const auto warning = [](const std::string& key, const std::string& file) {
    return "[Warning]: Parameter " + key + " of file \"" + file +
           "\" is taken by no model and no evaluation setting of the layout.\n";
  };
  struct Case {
    std::string line;
    bool warned;
  };
  const Case cases[] = {
      {"a: 2", false},           // a parameter of the model
      {"a[lake]: 2", false},     // under one of its attributes
      {"a[m1]: 2", true},        // parameters are not keyed by the model's id
      {"y@0: 1", false},         // the initial value of its state variable
      {"y[m1]: 1", false},       // the same, for the model of that id
      {"y@0[lake]: 1", true},    // initial values are keyed by id, not by attribute
      {"sigma: 2", false},       // a setting that follows the store
      {"sigma[y_sim]: 2", false},
      {"sigma[other]: 2", true},
      {"kwpn: 0.1", true},       // a misspelt name
      {"kwpn : 0.1 # note", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    loadLayout(layout);
    ASSERT_EQ(setup->validity(), 2);
    writeFile("p.txt", c.line + "\n");
    EXPECT_EQ(send("@EVAL|p.txt\n").rfind("@EVAL returned ", 0), 0u);
    EXPECT_TRUE(carriedOut_) << printed_;
    std::string key = c.line.substr(0, c.line.find(':'));
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    EXPECT_EQ(printed_.find("[Warning]: Parameter"), c.warned ? 0u : std::string::npos)
        << printed_;
    if (c.warned) {
      EXPECT_EQ(printed_.rfind(warning(key, "p.txt"), 0), 0u) << printed_;
    }
  }

  // One line per key, in the order the keys are applied, however often a
  // key is named.
  loadLayout(layout);
  writeFile("p.txt", "zeta: 1\nkwpn: 1\nzeta: 2\na: 3\n");
  send("@CAL|p.txt|cal.txt\n");
  EXPECT_EQ(printed_.rfind(warning("kwpn", "p.txt") + warning("zeta", "p.txt") + "Diagnosing", 0),
            0u)
      << printed_;
  // The key is fitted like any other parameter of the store.
  EXPECT_EQ(setup->parameters()->namesForPlainValues(),
            (std::vector<std::string>{"a", "sigma[y_sim]", "kwpn", "zeta"}));
}

// Files that are not checked: the layout's own parameter file and any file
// of a layout with scripts (their commands get every parameter of the
// store). A command's tab-form file is checked like a colon-form one.
TEST_F(CommandFailures, FilesOfTheLayoutAndOfLayoutsWithScriptsAreNotChecked) {
  writeFile("params.txt", "a: 1\nkwpn: 0.1\n");
  std::string fromFile = evaluableLayout();
  const std::string declared = "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n";
  fromFile.replace(fromFile.find("  <parameters>\n" + declared + "  </parameters>\n"),
                   std::string("  <parameters>\n" + declared + "  </parameters>\n").size(),
                   "  <parameters src=\"params.txt\"/>\n");
  writeFile("layout.xml", fromFile);
  {
    StdoutCapture capture;
    delete setup;
    setup = new kOSModelLayout("layout.xml");
    EXPECT_EQ(capture.release().find("[Warning]: Parameter"), std::string::npos);
  }
  ASSERT_EQ(setup->validity(), 2);

  loadLayout(evaluableLayout());
  writeFile("p_tab.txt", "a\t2\nkwpn\t0.1\n");
  EXPECT_EQ(send("@RUN_VESTRA|p_tab.txt|v.txt\n"), "@RUN_VESTRA completed.\n");
  EXPECT_EQ(printed_.rfind("[Warning]: Parameter kwpn of file \"p_tab.txt\" is taken by no model "
                           "and no evaluation setting of the layout.\n",
                           0),
            0u)
      << printed_;

  std::string scripted = evaluableLayout();
  scripted.replace(scripted.find("</layout>"), 9,
                   "  <script command=\"true\" phase=\"post\" inputtable=\"_in.txt\" "
                   "outputtable=\"_in.txt\" inputparams=\"_pars.txt\" order=\"1\"/>\n</layout>");
  loadLayout(scripted);
  ASSERT_EQ(setup->validity(), 2);
  writeFile("p.txt", "kwpn: 0.1\n");
  EXPECT_EQ(send("@EVAL|p.txt\n").rfind("@EVAL returned ", 0), 0u);
  EXPECT_EQ(printed_.find("[Warning]: Parameter"), std::string::npos) << printed_;
  // Nor is a tab-form file that sets nothing else refused.
  writeFile("p_tab.txt", "kwpn\t0.1\n");
  EXPECT_EQ(send("@RUN_VESTRA|p_tab.txt|v.txt\n"), "@RUN_VESTRA completed.\n");
  EXPECT_EQ(printed_.find("is taken by no model"), std::string::npos) << printed_;
  EXPECT_EQ(setup->parameters()->namesForPlainValues(), std::vector<std::string>{"kwpn"});
}

// A tab-form file replaces the whole store. One that sets no key the layout
// takes (a sample file, whose rows read as the keys 0, 1, ...; a colon-form
// file, whose keys end in ":") would leave the models on the values they
// held and the store with keys that nothing reads: RUN_VESTRA refuses it,
// runs nothing and writes nothing. One key that the layout takes is enough;
// the others are warned of.
TEST_F(CommandFailures, RunVestraRefusesATabFormFileThatSetsNoParameterOfTheLayout) {
  const auto refusal = [](const std::string& file) {
    return "[Error]: Parameter file \"" + file +
           "\" sets no parameter of the layout; nothing is loaded.\n";
  };
  struct Case {
    const char* contents;
    std::string printed;                 // the whole console ("" when the run's)
    std::vector<std::string> names;      // the store afterwards
  };
  const Case cases[] = {
      {"step\ta\tEvaluation\n0\t2\t1.5\n1\t3\t1.2\n", refusal("p.txt"), {"a"}},
      {"a: 2\n", refusal("p.txt"), {"a"}},
      {"kwpn\t0.1\n", refusal("p.txt"), {"a"}},
      // An initial value of the model's state variable is taken.
      {"y@0\t0.5\n", "", {"y@0"}},
      {"a\t2\n", "", {"a"}},
      {"kwpn\t0.1\na\t2\n", "", {"kwpn", "a"}},
      // Named twice, warned of once (the store keeps the later line's cell).
      {"kwpn\t0.1\na\t2\nkwpn\t0.2\n", "", {"< UNDEFINED >", "a", "kwpn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    fs::remove("v.txt");
    loadLayout(evaluableLayout());
    writeFile("p.txt", c.contents);
    const bool refused = !c.printed.empty();
    EXPECT_EQ(send("@RUN_VESTRA|p.txt|v.txt\n"),
              refused ? "@RUN_VESTRA failed.\n" : "@RUN_VESTRA completed.\n");
    EXPECT_EQ(carriedOut_, !refused);
    EXPECT_EQ(fileExists("v.txt"), !refused);
    EXPECT_EQ(setup->parameters()->namesForPlainValues(), c.names);
    if (refused) {
      EXPECT_EQ(printed_, c.printed);
      EXPECT_EQ(setup->parameters()->plainValues(), std::vector<double>{1.0});
    } else {
      // Only kwpn is warned of, first.
      const bool warned = std::string(c.contents).find("kwpn") != std::string::npos;
      EXPECT_EQ(printed_.find("[Warning]: Parameter kwpn of file \"p.txt\""),
                warned ? 0u : std::string::npos)
          << printed_;
      EXPECT_EQ(printed_.rfind("is taken by no model"), printed_.find("is taken by no model"))
          << printed_;
    }
  }
}

}  // namespace
