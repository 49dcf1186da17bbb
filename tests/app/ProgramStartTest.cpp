// Start-up of the real program: the argument check and the help mode, which
// loads neither a layout nor a plug-in.
#include <gtest/gtest.h>

#include <string>

#include "ExpectedHelp.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

class ProgramStart : public TempDirTest {};

TEST_F(ProgramStart, WithoutArgumentsAsksForALayoutAndFails) {
  ProgramResult result = runLayoutrunner({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "[Error]: Specify the layout filename or type \"HELP\".\n");
}

TEST_F(ProgramStart, HelpPrintsTheWholeHelp) {
  ProgramResult result = runLayoutrunner({"HELP"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, expectedHelp());
  // Nothing is written: no graph, no file of any kind.
  EXPECT_FALSE(fileExists("model_layout.dot"));
}

TEST_F(ProgramStart, HelpWithASearchTextPrintsTheMatchingEntries) {
  ProgramResult mcmc = runLayoutrunner({"HELP", "mcmc", "ignored", "too"});
  EXPECT_EQ(mcmc.status, 0);
  const std::string full = expectedHelp();
  const size_t mcmcStart = full.find("MCMC - Run Markov chain Monte Carlo sampling.\n");
  const size_t mcmcEnd = full.find("SAMPLE_HIST - ");
  ASSERT_NE(mcmcStart, std::string::npos);
  EXPECT_EQ(mcmc.output, full.substr(mcmcStart, mcmcEnd - mcmcStart));

  // The title names the keyword to type.
  ProgramResult haario = runLayoutrunner({"HELP", "haario"});
  EXPECT_EQ(haario.status, 0);
  EXPECT_EQ(haario.output.rfind("MCMC_HAARIO - Run Markov chain Monte Carlo sampling (Haario's "
                                "method).\n",
                                0),
            0u)
      << haario.output;

  ProgramResult run = runLayoutrunner({"HELP", "run"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("\nUsage:"), std::string::npos);
  EXPECT_EQ(run.output.rfind("RUN - Run the model.\n", 0), 0u);
  EXPECT_NE(run.output.find("RUN_VESTRA - "), std::string::npos);
  EXPECT_NE(run.output.find("RUN_SAMPLE - "), std::string::npos);
  EXPECT_EQ(run.output.find("CAL - "), std::string::npos);

  ProgramResult none = runLayoutrunner({"HELP", "xyz"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "No command found with \"XYZ\".\n");
}

TEST_F(ProgramStart, HelpLoadsNoPlugIn) {
  // A file the plug-in loader would try to open and complain about.
  writeFile("models/libbroken.so", "not a shared library");
  ProgramResult result = runLayoutrunner({"HELP"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, expectedHelp());
}

TEST_F(ProgramStart, OnlyTheExactWordHelpSelectsHelpMode) {
  // "help" is a layout file name; here one that does not exist.
  ProgramResult result = runLayoutrunner({"help"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.find("Usage:"), std::string::npos);
  const std::string refusal = "Model setup is invalid to run.\n";
  ASSERT_GE(result.output.size(), refusal.size());
  EXPECT_EQ(result.output.substr(result.output.size() - refusal.size()), refusal);
  EXPECT_FALSE(fileExists("model_layout.dot"));
}

}  // namespace
