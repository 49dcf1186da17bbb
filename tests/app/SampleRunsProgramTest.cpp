// RUN_SAMPLE, DO_SERIES, DO_PRED_SERIES and DO_BEST_SERIES through the real
// program, offline: the console of each command and the files it leaves.
// The layout and samples are those of the in-process tests
// (tests/analyses/SampleRunFixtures.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/SampleRunFixtures.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

using namespace samplerunfixtures;

class SampleRunsProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"sediment_a"});
    writeFile("data.txt", kData);
    writeFile("layout.xml", sampleLayout());
  }
};

TEST_F(SampleRunsProgram, EachCommandPrintsItsProgressBeforeItsReply) {
  writeFile("s.txt", sampleText({{95, 0.3, 0}, {96, 0.3, 1}, {97, -0.1, 1}, {98, 0.3, 1}}));
  writeFile("best.txt", "Pw@0[m1]: 101.5\nkwpm: 0.3057\n");
  struct Case {
    std::vector<std::string> command;
    std::string console;  // what follows the offline banner
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"RUN_SAMPLE", "s.txt", "out.txt"},
       "Running sample simulations... 0 1 - 3\nReady\nResult: RUN_SAMPLE completed.\n\n",
       {"out.txt"}},
      {{"DO_SERIES", "s.txt", "10"},
       " 1 - 3\nReady\nResult: DO_SERIES completed.\n\n",
       {"series_Y_Pw.txt", "series_YE_Pw.txt", "series_Ytr_Pw.txt", "series_YEtr_Pw.txt"}},
      {{"DO_PRED_SERIES", "s.txt", "10"},
       "Running sample simulations (purely predictive mode)...\n 1 - 3\nReady\n"
       "Result: DO_PRED_SERIES completed.\n\n",
       {"series_YE_Pw.txt"}},
      {{"DO_BEST_SERIES", "best.txt"},
       "Result: DO_BEST_SERIES completed.\n\n",
       {"_par_mcmc_best.txt", "Y_Pw_best.txt"}},
  };
  const std::string banner = "*** Offline mode ***\n";
  for (const Case& c : cases) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 0) << c.command[0];
    const std::string::size_type start = result.output.find(banner);
    ASSERT_NE(start, std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(start + banner.size()), c.console) << c.command[0];
    for (const std::string& file : c.files) {
      EXPECT_NE(readFile(file), "") << c.command[0] << ": " << file;
    }
  }
}

// A series file of the run that names the input file of a series link is
// refused once, before anything is written; the input keeps its lines, and
// the command fails.
TEST_F(SampleRunsProgram, ASeriesRunNeverEmptiesTheInputFileOfASeriesLink) {
  writeFile("layout.xml", sampleLayout("<column srcseries=\"series_YE_Pw.txt\">In</column>"));
  writeFile("series_YE_Pw.txt", "1\n2\n");
  writeFile("s.txt", sampleText({{95, 0.3, 1}, {96, 0.3, 1}}));
  const ProgramResult result = runLayoutrunner({"layout.xml", "DO_SERIES", "s.txt", "2"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("\nResult: DO_SERIES failed.\n"), std::string::npos)
      << result.output;
  const std::string refusal =
      "[Error]: \"series_YE_Pw.txt\" is an input file and is not overwritten.\n";
  const std::string::size_type first = result.output.find(refusal);
  EXPECT_NE(first, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(refusal, first + 1), std::string::npos) << result.output;
  EXPECT_EQ(readFile("series_YE_Pw.txt"), "1\n2\n");
  EXPECT_NE(readFile("series_Y_Pw.txt"), "");
}

}  // namespace
