// The program's whole-file outputs (result tables, parameter files, the
// layout graph) are either the old file or the new complete one: a full disk,
// a device that takes nothing or a run killed halfway through writing never
// leaves a part, and a link is followed to the file it names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"
#include "LayoutFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace layoutfixtures;

const char kGraphFailure[] = "[Error]: Could not open DOT file (\"model_layout.dot\") for writing.\n";

class SafeOutput : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
    writeFile("data.txt", kData);
    writeFile("layout.xml", evaluableLayout());
    writeFile("p.txt", "a: 2\n");
    writeFile("p_tab.txt", "a\t2\n");
  }

  // Names in the working directory that begin with a dot: temporary files.
  static std::vector<std::string> hiddenFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }
};

struct WriterCase {
  std::vector<std::string> command;  // after the layout; the output file comes last
  const char* failure;               // the command's line for an output it cannot write
  const char* reply;                 // the reply when it cannot
};

const std::vector<WriterCase> kWriters = {
    {{"RUN", "out.txt"}, "[Error]: Failed to write data table to \"%s\".\n", "RUN failed."},
    {{"RUN_VESTRA", "p_tab.txt", "out.txt"}, "[Error]: Failed to write data table to \"%s\".\n",
     "RUN_VESTRA failed."},
    {{"CAL", "p.txt", "out.txt"}, "[Error]: Failed to write parameter file \"%s\".\n",
     "CAL failed."},
};

std::string withFile(const char* format, const std::string& file) {
  std::string text = format;
  return text.replace(text.find("%s"), 2, file);
}

TEST_F(SafeOutput, FullDiskKeepsEveryOldFile) {
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.command[0]);
    writeFile("out.txt", "the earlier result\n");
    writeFile("model_layout.dot", "the earlier graph\n");
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    ProgramResult result;
    {
      FileSizeLimit full(0);  // not a byte more fits on the disk
      result = runLayoutrunner(args);
    }
    EXPECT_NE(result.output.find(kGraphFailure), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(withFile(c.failure, "out.txt")), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(std::string("Result: ") + c.reply), std::string::npos)
        << result.output;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile("out.txt"), "the earlier result\n");
    EXPECT_EQ(readFile("model_layout.dot"), "the earlier graph\n");
    EXPECT_TRUE(hiddenFiles().empty());
  }
}

TEST_F(SafeOutput, DeviceThatTakesNothingIsReportedAndStaysADevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  fs::create_symlink("/dev/full", "model_layout.dot");
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.command[0]);
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    args.back() = "/dev/full";
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_NE(result.output.find(kGraphFailure), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(withFile(c.failure, "/dev/full")), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(std::string("Result: ") + c.reply), std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_symlink("model_layout.dot"));
  }
}

TEST_F(SafeOutput, LinkedOutputReplacesTheFileTheLinkNames) {
  fs::create_directories("results");
  fs::create_symlink("model.dot", "model_layout.dot");
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.command[0]);
    writeFile("results/real.txt", "the earlier result\n");
    fs::create_symlink("results/real.txt", "out.txt");
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.output.find("[Error]"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_symlink("out.txt"));
    const std::string written = readFile("results/real.txt");
    EXPECT_NE(written, "the earlier result\n");
    EXPECT_NE(written.find(c.command[0] == "CAL" ? "a: " : "y_sim"), std::string::npos) << written;
    fs::remove("out.txt");
  }
  EXPECT_TRUE(fs::is_symlink("model_layout.dot"));
  EXPECT_EQ(readFile("model.dot").rfind("digraph layout {\n", 0), 0u);
}

// A RUN killed while it writes a large result: the earlier result is still
// there, byte for byte.
TEST_F(SafeOutput, RunKilledWhileWritingLeavesTheEarlierResult) {
  std::string data = "time y_obs\n";
  const int rows = 1000000;
  data.reserve(static_cast<size_t>(rows) * 16);
  for (int row = 0; row < rows; ++row) {
    const std::string t = std::to_string(row);
    data += t + " " + t + "\n";
  }
  writeFile("data.txt", data);
  const std::string earlier = "time\ty_obs\ty_sim\n0\t0\t0\n";
  writeFile("out.txt", earlier);

  int outputFd = -1;
  const int pid = startProgram(LR_LAYOUTRUNNER, {"layout.xml", "RUN", "out.txt"}, &outputFd);
  ASSERT_GT(pid, 0);
  // Kill it as soon as the new text has begun to reach the disk.
  bool killedWhileWriting = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (!killedWhileWriting && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended by itself
    for (const std::string& name : hiddenFiles()) {
      struct stat info;
      if (name.rfind(".out.txt", 0) == 0 && stat(name.c_str(), &info) == 0 && info.st_size > 0) {
        kill(pid, SIGKILL);
        killedWhileWriting = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!killedWhileWriting) kill(pid, SIGKILL);
  // The pipe must be drained, or a chatty child could block before dying.
  char buffer[4096];
  while (read(outputFd, buffer, sizeof buffer) > 0) {
  }
  close(outputFd);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(killedWhileWriting) << "the run ended before its result was being written";
  EXPECT_EQ(readFile("out.txt"), earlier);
}

}  // namespace
