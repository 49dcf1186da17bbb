// The program offline on the shipped example: the console ends with
// "Result: " and the reply, and the exit status says whether the request was
// carried out (0) or not (1), so that a script need not read the reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"
#include "ReplyCases.h"

namespace {

using ReplyStatusProgram = TempDirTest;

TEST_F(ReplyStatusProgram, TheExitStatusFollowsTheReply) {
  installPlugins({"sediment_a"});
  replycases::writeReplyCaseFiles();
  for (const replycases::ReplyCase& c : replycases::replyCases()) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    SCOPED_TRACE(c.command[0] + (c.command.size() > 1 ? " " + c.command[1] : ""));
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, c.carriedOut ? 0 : 1);
    // The reply without its "@", then the empty line that its own line feed
    // leaves.
    const std::string tail = "\nResult: " + c.reply.substr(1) + "\n";
    ASSERT_GE(result.output.size(), tail.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail) << result.output;
    replycases::expectConsoleAndFiles(c, result.output);
  }
}

// What an earlier run wrote survives a request refused for its input: a
// parameter file that sets no parameter of the layout, a target that is no
// column.
TEST_F(ReplyStatusProgram, ARefusedRequestLeavesAnEarlierOutputByteForByte) {
  installPlugins({"sediment_a"});
  replycases::writeReplyCaseFiles();
  struct Case {
    std::vector<std::string> earlier;  // writes the output
    std::vector<std::string> refused;  // names it again
    std::string output;
  };
  const Case cases[] = {
      {{"RUN_VESTRA", "tab.txt", "out.txt"}, {"RUN_VESTRA", "sample.txt", "out.txt"}, "out.txt"},
      {{"RUN_VESTRA", "tab.txt", "out.txt"}, {"RUN_VESTRA", "kwpn.txt", "out.txt"}, "out.txt"},
      {{"RUN_VESTRA", "tab.txt", "out.txt"}, {"RUN_VESTRA", "layout.xml", "out.txt"}, "out.txt"},
      {{"SENS_LOC", "Pw_sim", "0.1", "keep.txt"}, {"SENS_LOC", "Pw_smi", "0.1", "keep.txt"},
       "keep.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused[0] + " " + c.refused[1]);
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.earlier.begin(), c.earlier.end());
    ASSERT_EQ(runLayoutrunner(args).status, 0);
    const std::string before = readFile(c.output);
    ASSERT_FALSE(before.empty());

    args.assign(1, "layout.xml");
    args.insert(args.end(), c.refused.begin(), c.refused.end());
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nResult: " + c.refused[0] + " failed.\n"), std::string::npos)
        << result.output;
    // Refused before anything ran.
    EXPECT_EQ(result.output.find("Diagnosing models"), std::string::npos) << result.output;
    EXPECT_EQ(readFile(c.output), before);
  }
}

}  // namespace
