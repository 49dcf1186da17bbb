// The best-solution files: the parameter file and one file per sample series
// of the error models, from the installed values and the latest simulation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

// y' = a (test plug-in "linear"), so y_sim = a·t at t = 0..3. Both error
// models compare y_sim (with two copies of the measurements) and so announce
// the same four series; the second transforms with lambda_1 = 0, so its
// "Ytr_" series holds log(a·t).
std::string twoModelLayout(const std::string& dataFile) {
  return "<layout version=\"0.3\">\n"
         "  <model type=\"linear\" id=\"m1\"/>\n"
         "  <data src=\"" + dataFile + "\" timecol=\"time\"><column>y_sim</column></data>\n"
         "  <parameters><parameter name=\"a\" value=\"2\"/>"
         "<parameter name=\"s\" domain=\"m1\" value=\"0.5\"/></parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
         "  <initials><initial variable=\"y\" value=\"0\"/></initials>\n"
         "  <evaluation method=\"Normal\">\n"
         "    <compare modelled=\"y_sim\" measured=\"y_obs\"/>\n"
         "    <compare modelled=\"y_sim\" measured=\"y_obs2\">"
         "<settings><lambda_1>0</lambda_1></settings></compare>\n"
         "  </evaluation>\n"
         "</layout>\n";
}

class BestSolution : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
  }
  void TearDown() override {
    {
      StdoutCapture quiet;
      layout.reset();
    }
    TempDirTest::TearDown();
  }

  // Loads the layout, evaluates the installed values, and saves the best
  // solution; printed holds what the saving printed.
  void saveAfterEvaluation(const std::string& data, const std::string& dataFile = "data.txt") {
    writeFile(dataFile, data);
    writeFile("layout.xml", twoModelLayout(dataFile));
    {
      StdoutCapture quiet;
      layout = std::make_unique<kOSModelLayout>("layout.xml");
      ASSERT_EQ(layout->validity(), 2);
      layout->evaluate();
    }
    StdoutCapture capture;
    layout->saveBestSolutionSoFar();
    printed = capture.release();
  }

  std::unique_ptr<kOSModelLayout> layout;
  std::string printed;
};

const char* kData = "time y_obs y_obs2\n0 0 0\n1 1 1\n2 3 3\n3 3 3\n";

TEST_F(BestSolution, ParametersAndEverySeriesOfTheLatestSimulation) {
  saveAfterEvaluation(kData);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(readFile("_par_mcmc_best.txt"), "s[m1]: 0.5\na: 2\n");
  EXPECT_EQ(readFile("Y_y_sim_best.txt"), "2.000000\n4.000000\n6.000000\n");
  // Measured where there are measurements.
  EXPECT_EQ(readFile("YE_y_sim_best.txt"), "1.000000\n3.000000\n3.000000\n");
  // One file for the name both models announce, with the later model's values.
  EXPECT_EQ(readFile("Ytr_y_sim_best.txt"), "0.693147\n1.386294\n1.791759\n");
  EXPECT_EQ(readFile("YEtr_y_sim_best.txt"), "0.000000\n1.098612\n1.098612\n");
}

TEST_F(BestSolution, AnEmptySeriesGetsAnEmptyFile) {
  // One row: a simulation steps no row, so every series is empty.
  saveAfterEvaluation("time y_obs y_obs2\n0 0 0\n");
  EXPECT_EQ(printed, "");
  for (const char* name : {"Y_", "YE_", "Ytr_", "YEtr_"}) {
    const std::string file = std::string(name) + "y_sim_best.txt";
    EXPECT_TRUE(fileExists(file)) << file;
    EXPECT_EQ(readFile(file), "") << file;
  }
}

// No best file replaces an input, and one that cannot be written is
// reported; the other files are written all the same.
TEST_F(BestSolution, InputsAreKeptAndFailedWritesReported) {
  ASSERT_EQ(mkdir("Y_y_sim_best.txt", 0755), 0);
  ASSERT_EQ(mkdir("_par_mcmc_best.txt", 0755), 0);
  saveAfterEvaluation(kData, "YE_y_sim_best.txt");
  EXPECT_EQ(printed,
            "[Error]: Failed to write parameter file \"_par_mcmc_best.txt\".\n"
            "[Error]: Failed to write \"Y_y_sim_best.txt\".\n"
            "[Error]: \"YE_y_sim_best.txt\" is an input file and is not overwritten.\n");
  EXPECT_EQ(readFile("YE_y_sim_best.txt"), kData);
  EXPECT_EQ(readFile("Ytr_y_sim_best.txt"), "0.693147\n1.386294\n1.791759\n");
  EXPECT_EQ(readFile("YEtr_y_sim_best.txt"), "0.000000\n1.098612\n1.098612\n");
}

}  // namespace
