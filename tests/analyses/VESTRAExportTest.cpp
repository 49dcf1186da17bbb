// The VESTRA configuration files of a layout: config.txt against a copy made
// by hand, pardef.txt's ranges with and without declared limits, the
// residual lines of likelidef.txt and their codes, the output directory, the
// files that cannot be written, and a layout that the export leaves as it
// was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

// One oecd_308_A model m1 whose water-phase parent goes to the column Pw,
// compared with Pw_obs by the Normal error model. The store holds the
// parent's initial amount and kwpm, and beside them p, z and n without
// limits and k of domain m1 with limits, which no model reads.
std::string layoutText(const std::string& comparisons) {
  return "<layout version=\"0.3\">\n"
         "  <model type=\"oecd_308_A\" id=\"m1\">\n"
         "    <parameter name=\"kspm\" value=\"0.1\"/><parameter name=\"kspn\" value=\"0.01\"/>\n"
         "    <parameter name=\"ksmn\" value=\"0.01\"/><parameter name=\"kwmc\" value=\"0.05\"/>\n"
         "    <parameter name=\"ksmc\" value=\"0.05\"/><parameter name=\"Koc\" value=\"10\"/>\n"
         "    <parameter name=\"dKoc\" value=\"1\"/><parameter name=\"focsed\" value=\"2\"/>\n"
         "    <parameter name=\"D_p\" value=\"0\"/><parameter name=\"D_m\" value=\"0\"/>\n"
         "    <parameter name=\"theta\" value=\"0.5\"/><parameter name=\"Zwc\" value=\"10\"/>\n"
         "    <parameter name=\"Zs\" value=\"1\"/>\n"
         "  </model>\n"
         "  <data src=\"data.txt\" timecol=\"t\"><column>Pw</column><column>Mw</column></data>\n"
         "  <parameters>\n"
         "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
         "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
         "    <parameter name=\"p\" value=\"2.5\"/>\n"
         "    <parameter name=\"z\" value=\"0\"/>\n"
         "    <parameter name=\"n\" value=\"-1\"/>\n"
         "    <parameter name=\"k\" domain=\"m1\" value=\"1\" min=\"0.1\" max=\"5\"/>\n"
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw\"/>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"Mw\" destdata=\"Mw\"/>\n"
         "  <initials><initial variable=\"Pw\" value=\"0\"/></initials>\n"
         "  <solver accuracy=\"1e-9\"/>\n"
         "  <evaluation method=\"Normal\">\n" +
         comparisons +
         "  </evaluation>\n"
         "</layout>\n";
}

const char kPwComparison[] =
    "    <compare modelled=\"Pw\" measured=\"Pw_obs\"><settings><sigma>2</sigma></settings>"
    "</compare>\n";

const char kData[] =
    "t Pw_obs Mw_obs\n"
    "0 100 nan\n"
    "1 75.28 nan\n"
    "2 54.08 18.5\n"
    "3 41.16 nan\n"
    "4 29.02 27.25\n"
    "5 23.01 nan\n";

// config.txt as VESTRA expects it, written out by hand.
const char kConfig[] =
    "Model\tExternal\n"
    "External_ModelInFile\tvestra-model.in\n"
    "External_ModelOutFile\tvestra-model.out\n"
    "External_ModelExecFile\tvestra-model.bat\n"
    "\n"
    "MaxIter\t5000\n"
    "TransposeQuant\tT\n"
    "\n"
    "ParDefFile\tpardef.txt\n"
    "LikeliDefFile\tlikelidef.txt\n"
    "\n"
    "ResValFile\tout_resval.txt\n"
    "TSResValFile\tout_tsresval.txt\n"
    "ParDefOutFile\tout_pardef.txt\n"
    "ResidValFile\tout_residval.txt\n"
    "ParTraceFile\tout_partrace.txt\n";

// Without declared limits a parameter ranges from 0 to ten times its value,
// also when that is 0 or negative; k has its declared limits.
const char kParDef[] =
    "Name\tValue\tMinimum\tMaximum\tScale\tUncRange\tIncrement\tActSens\tActEstim\tUnit\t"
    "Description\n"
    "Pw@0[m1]\t100.000000\t0.000000\t1000.000000\t1\t100.000000\t1.000000\tT\tT\t-\t\n"
    "kwpm\t0.300000\t0.000000\t3.000000\t1\t0.300000\t0.003000\tT\tT\t-\t\n"
    "p\t2.500000\t0.000000\t25.000000\t1\t2.500000\t0.025000\tT\tT\t-\t\n"
    "z\t0.000000\t0.000000\t0.000000\t1\t0.000000\t0.000000\tT\tT\t-\t\n"
    "n\t-1.000000\t0.000000\t-10.000000\t1\t-1.000000\t-0.010000\tT\tT\t-\t\n"
    "k[m1]\t1.000000\t0.100000\t5.000000\t1\t1.000000\t0.004900\tT\tT\t-\t\n"
    "_sd\t0.5\t0.5\t0.5\t0.5\t0\t1\tF\tF\t-\n"
    "_l1\t0.3\t0.3\t0.3\t1\t0\t1\tF\tF\t-\n"
    "_l2\t0.1\t0.1\t0.1\t1\t0\t1\tF\tF\t-\n";

const char kLikeliDefHeader[] =
    "ResCode\tData\tTransformation\tTransPar1\tTransPar2\tDistribution\tDistPar1\tDistPar2\n";

std::string residual(const std::string& code, const std::string& value) {
  return code + "\t" + value + "\tBoxCox\t_l1\t_l2\tNormal\t0\t_sd\n";
}

// likelidef.txt with the comparison of Pw alone: one residual per row.
std::string pwLikeliDef() {
  return std::string(kLikeliDefHeader) + residual("Pw_0", "100") + residual("Pw_1", "75.28") +
         residual("Pw_2", "54.08") + residual("Pw_3", "41.16") + residual("Pw_4", "29.02") +
         residual("Pw_5", "23.01");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

class VESTRAExport : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"sediment_a"});
  }
  void TearDown() override {
    {
      StdoutCapture quiet;
      layout.reset();
    }
    TempDirTest::TearDown();
  }

  void load(const std::string& comparisons = kPwComparison, const std::string& data = kData) {
    writeFile("data.txt", data);
    writeFile("layout.xml", layoutText(comparisons));
    StdoutCapture quiet;
    layout = std::make_unique<kOSModelLayout>("layout.xml");
  }

  // Exports into directory and returns what was printed.
  std::string furnish(const std::string& directory) {
    StdoutCapture capture;
    layout->furnishVESTRA(directory);
    return capture.release();
  }

  std::unique_ptr<kOSModelLayout> layout;
};

TEST_F(VESTRAExport, ConfigurationParametersAndResiduals) {
  load();
  ASSERT_EQ(layout->validity(), 2);
  EXPECT_EQ(furnish("vestra"), "");
  EXPECT_EQ(readFile("vestra/config.txt"), kConfig);
  EXPECT_EQ(readFile("vestra/pardef.txt"), kParDef);
  EXPECT_EQ(readFile("vestra/likelidef.txt"), pwLikeliDef());

  // Eleven tab-separated fields per parameter line (the description is
  // empty), ten per fixed line of the error model.
  const std::vector<std::string> parDef = lines(readFile("vestra/pardef.txt"));
  ASSERT_EQ(parDef.size(), 10u);
  for (size_t i = 0; i < parDef.size(); ++i) {
    const size_t tabs = static_cast<size_t>(std::count(parDef[i].begin(), parDef[i].end(), '\t'));
    EXPECT_EQ(tabs + 1, i < 7 ? 11u : 10u) << parDef[i];
  }
}

// A measured value that is missing has no residual, and the codes keep the
// row numbers; the code names the modelled column; a comparison with the
// time column adds nothing. Every code is one of the data file RUN_VESTRA
// writes, where VESTRA finds the modelled value.
TEST_F(VESTRAExport, ResidualsOfTheMeasuredValues) {
  std::string data = kData;
  data.replace(data.find("54.08"), 5, "nan");
  load(std::string(kPwComparison) +
       "    <compare modelled=\"Mw\" measured=\"t\"/>\n"
       "    <compare modelled=\"Mw\" measured=\"Mw_obs\"/>\n",
       data);
  ASSERT_EQ(layout->validity(), 2);
  EXPECT_EQ(furnish("vestra"), "");
  const std::string likeliDef = readFile("vestra/likelidef.txt");
  EXPECT_EQ(likeliDef, std::string(kLikeliDefHeader) + residual("Pw_0", "100") +
                           residual("Pw_1", "75.28") + residual("Pw_3", "41.16") +
                           residual("Pw_4", "29.02") + residual("Pw_5", "23.01") +
                           residual("Mw_2", "18.5") + residual("Mw_4", "27.25"));

  {
    StdoutCapture quiet;
    layout->run();
    layout->saveResultsVESTRA("results.txt");
  }
  const std::string results = "\n" + readFile("results.txt");
  const std::vector<std::string> residuals = lines(likeliDef);
  for (size_t i = 1; i < residuals.size(); ++i) {
    const std::string code = residuals[i].substr(0, residuals[i].find('\t'));
    EXPECT_NE(results.find("\n" + code + "\t"), std::string::npos) << code;
  }
}

// The directory is made when it does not exist (its last component only)
// and used as it is when it does; each file is written on its own, so one
// that cannot be written leaves the others complete.
TEST_F(VESTRAExport, OutputDirectoryAndFilesThatCannotBeWritten) {
  load();
  ASSERT_EQ(layout->validity(), 2);
  struct Case {
    const char* what;
    std::string directory;
    // What the directory holds before: "dir:" the directory itself,
    // "dir:<name>" a directory, "file:<name>" an earlier file,
    // "link:<name>:<target>" a symbolic link.
    std::vector<std::string> before;
    std::string printed;
    std::vector<std::string> complete;  // the files written in full
  };
  const std::vector<std::string> all = {"config.txt", "pardef.txt", "likelidef.txt"};
  const Case cases[] = {
      {"a new directory", "new", {}, "", all},
      {"an existing directory with earlier files", "old",
       {"dir:", "file:config.txt", "file:pardef.txt", "file:likelidef.txt"}, "", all},
      {"a path ending in a separator", "slash/", {}, "", all},
      {"a missing parent", "missing/vestra", {}, "[Error]: No access to the output directory.\n",
       {}},
      {"config.txt is a directory", "c", {"dir:", "dir:config.txt"},
       "[Error]: Failed to create the configuration file.\n", {"pardef.txt", "likelidef.txt"}},
      {"pardef.txt is a directory", "p", {"dir:", "dir:pardef.txt"},
       "[Error]: Failed to create parameter definition file.\n", {"config.txt", "likelidef.txt"}},
      {"likelidef.txt is a directory", "l", {"dir:", "dir:likelidef.txt"},
       "[Error]: Failed to create likelihood definition file.\n", {"config.txt", "pardef.txt"}},
      {"pardef.txt is the layout's data file", "i", {"dir:", "link:pardef.txt:../data.txt"},
       "[Error]: \"i/pardef.txt\" is an input file and is not overwritten.\n"
       "[Error]: Failed to create parameter definition file.\n",
       {"config.txt", "likelidef.txt"}},
      {"config.txt on a full disk", "f", {"dir:", "link:config.txt:/dev/full"},
       "[Error]: Failed to write \"f/config.txt\".\n", {"pardef.txt", "likelidef.txt"}},
  };
  const std::string data = readFile("data.txt");
  const std::map<std::string, std::string> expected = {
      {"config.txt", kConfig},
      {"pardef.txt", kParDef},
      {"likelidef.txt", pwLikeliDef()}};
  for (const Case& c : cases) {
    std::string directory = c.directory;
    if (directory.back() == '/') directory.pop_back();
    for (const std::string& item : c.before) {
      const size_t colon = item.find(':');
      const std::string kind = item.substr(0, colon);
      const std::string rest = item.substr(colon + 1);
      if (kind == "dir") {
        ASSERT_EQ(mkdir((directory + "/" + rest).c_str(), 0755), 0) << c.what;
      } else if (kind == "file") {
        writeFile(directory + "/" + rest, "earlier\n");
      } else {
        const size_t second = rest.find(':');
        ASSERT_EQ(symlink(rest.substr(second + 1).c_str(),
                          (directory + "/" + rest.substr(0, second)).c_str()),
                  0)
            << c.what;
      }
    }
    EXPECT_EQ(furnish(c.directory), c.printed) << c.what;
    for (const std::string& file : c.complete) {
      EXPECT_EQ(readFile(directory + "/" + file), expected.at(file)) << c.what << ": " << file;
    }
    if (c.complete.empty()) {
      EXPECT_FALSE(fileExists(directory)) << c.what;
    }
    EXPECT_EQ(readFile("data.txt"), data) << c.what;
  }

  // A second run gives the same files.
  const std::string first = readFile("new/pardef.txt") + readFile("new/likelidef.txt");
  EXPECT_EQ(furnish("new"), "");
  EXPECT_EQ(readFile("new/pardef.txt") + readFile("new/likelidef.txt"), first);
}

// The export only reads the layout: the parameters without limits have none
// afterwards (a (0, 0) pair would become the bounds of a later CAL), and
// the values and declared limits are as they were.
TEST_F(VESTRAExport, LeavesTheParameterStoreAsItWas) {
  load();
  ASSERT_EQ(layout->validity(), 2);
  kOSParameterManager* store = layout->parameters();
  const std::vector<double> values = store->plainValues();
  EXPECT_EQ(furnish("vestra"), "");
  for (const char* name : {"p", "z", "n", "kwpm", "Pw@0[m1]"}) {
    EXPECT_FALSE(store->hasLimitsForParam(store->makeFlaggedStr(name))) << name;
  }
  const kOSLimits k = store->limitsForParam(store->makeFlaggedStr("k[m1]"));
  EXPECT_EQ(k.min, 0.1);
  EXPECT_EQ(k.max, 5.0);
  EXPECT_EQ(store->plainValues(), values);
}

// Without an evaluator VESTRA has nothing to compare: no directory, no file.
TEST_F(VESTRAExport, RefusesALayoutThatCannotBeEvaluated) {
  load("");
  ASSERT_EQ(layout->validity(), 1);
  EXPECT_EQ(furnish("vestra"),
            "[Error]: Cannot make VESTRA configuration files, because the specified layout is not "
            "valid for calibration.\n");
  EXPECT_FALSE(fileExists("vestra"));
}

}  // namespace
