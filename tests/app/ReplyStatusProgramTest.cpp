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

}  // namespace
