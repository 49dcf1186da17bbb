// Input files as a user names them, through the real program: devices that
// would be read for ever, pipes that are read as files, data files written
// with a decimal comma, and the tables that external scripts give back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"
#include "LayoutFixtures.h"

namespace {

using namespace layoutfixtures;

// The linear layout's score with its own a = 1, and with a = 2.
const char* const kOwnScore = "\nResult: EVAL returned 0.375\n\n";
// EVAL of a parameter file that could not be read: nothing is evaluated.
const char* const kNotLoaded = "\nResult: EVAL returned 1.79769e+308\n\n";
const char* const kScoreOfTwo = "\nResult: EVAL returned 4.125\n\n";

std::string deviceRefusal(const std::string& path) {
  return "[Error]: \"" + path + "\" is a device, not a file, and is not read.\n";
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class InputFilesProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
    writeFile("data.txt", kData);
  }

  // Runs a bash command line in which "$LR" is the program.
  static ProgramResult bash(const std::string& commandLine) {
    return runProgram("/bin/bash", {"-c", "LR=\"$0\"; " + commandLine, LR_LAYOUTRUNNER});
  }
};

// /dev/urandom never ends and has line feeds enough to pass any line limit:
// every command that reads a file names it by mistake at worst, and gets one
// line at once instead of a command that never ends; the command fails.
TEST_F(InputFilesProgram, ADeviceIsRefusedAsEveryInput) {
  writeFile("layout.xml", evaluableLayout());
  struct Case {
    std::vector<std::string> command;
    std::string tail;  // the end of the console
  };
  const Case cases[] = {
      {{"EVAL", "/dev/urandom"}, kNotLoaded},
      {{"RUN", "/dev/urandom", "out.txt"}, "\nResult: RUN failed.\n\n"},
      {{"RUN_SAMPLE", "/dev/urandom", "samples.txt"},
       "[Error]: Failed to load parameter sample from file \"/dev/urandom\".\n"
       "Result: RUN_SAMPLE failed.\n\n"},
      {{"SAMPLE_HIST", "/dev/urandom", "hist.txt", "0"},
       "[Error]: Failed to load sample data from file \"/dev/urandom\".\n"
       "Result: SAMPLE_HIST failed.\n\n"},
      {{"DO_SERIES", "/dev/urandom", "10"},
       "[Error]: Failed to load parameter sample from file \"/dev/urandom\".\n"
       "Result: DO_SERIES failed.\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    SCOPED_TRACE(c.command[0]);
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(occurrences(result.output, deviceRefusal("/dev/urandom")), 1u) << result.output;
    EXPECT_TRUE(endsWith(result.output, c.tail)) << result.output;
  }
  // A parameter file that cannot be read stops its command.
  EXPECT_FALSE(fileExists("out.txt"));
  EXPECT_FALSE(fileExists("samples.txt"));
  EXPECT_FALSE(fileExists("hist.txt"));

  // The layout's own data file: no table, so no layout to run.
  std::string layout = evaluableLayout();
  layout.replace(layout.find("data.txt"), 8, "/dev/urandom");
  writeFile("device.xml", layout);
  const ProgramResult result = runLayoutrunner({"device.xml", "EVAL"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(occurrences(result.output, deviceRefusal("/dev/urandom")), 1u) << result.output;
  EXPECT_NE(result.output.find("Data table could not be initialized from file \"/dev/urandom\"\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(endsWith(result.output, "Model setup is invalid to run.\n")) << result.output;
}

// A pipe is no device: a parameter file piped in as /dev/stdin, or given as
// a process substitution, is read as a file. A terminal as /dev/stdin is a
// device and refused, where it would wait for the keyboard.
TEST_F(InputFilesProgram, PipesAreReadAndATerminalIsRefused) {
  writeFile("layout.xml", evaluableLayout());
  const ProgramResult piped = bash("printf 'a: 2\\n' | \"$LR\" layout.xml EVAL /dev/stdin");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(endsWith(piped.output, kScoreOfTwo)) << piped.output;
  const ProgramResult substituted = bash("\"$LR\" layout.xml EVAL <(printf 'a: 2\\n')");
  EXPECT_EQ(substituted.status, 0);
  EXPECT_TRUE(endsWith(substituted.output, kScoreOfTwo)) << substituted.output;

  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  const ProgramResult typed = bash("\"$LR\" layout.xml EVAL /dev/stdin < " + name);
  close(terminal);
  EXPECT_EQ(typed.status, 1);
  EXPECT_EQ(occurrences(typed.output, deviceRefusal("/dev/stdin")), 1u) << typed.output;
  EXPECT_TRUE(endsWith(typed.output, kNotLoaded)) << typed.output;
}

// RUN_VESTRA looks at the keys of its file before they replace the store,
// from the one reading of it: a pipe, which cannot be read again, loads as
// the same lines in a file do, and is refused as they are.
TEST_F(InputFilesProgram, RunVestraReadsAPipeOnce) {
  writeFile("layout.xml", evaluableLayout());
  writeFile("p.txt", "a\t2\n");
  ASSERT_EQ(runLayoutrunner({"layout.xml", "RUN_VESTRA", "p.txt", "file.txt"}).status, 0);
  const std::string fromFile = readFile("file.txt");
  const std::string commands[] = {
      "printf 'a\\t2\\n' | \"$LR\" layout.xml RUN_VESTRA /dev/stdin piped.txt",
      "\"$LR\" layout.xml RUN_VESTRA <(printf 'a\\t2\\n') substituted.txt",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const ProgramResult result = bash(command);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(command.substr(command.rfind(' ') + 1)), fromFile);
  }

  const ProgramResult colon =
      bash("printf 'a: 2\\n' | \"$LR\" layout.xml RUN_VESTRA /dev/stdin c.txt");
  EXPECT_EQ(colon.status, 1);
  EXPECT_NE(colon.output.find("[Error]: Parameter file \"/dev/stdin\" sets no parameter of the "
                              "layout; nothing is loaded.\n"),
            std::string::npos)
      << colon.output;
  EXPECT_FALSE(fileExists("c.txt"));
}

// Written with a decimal comma, a measurement reads as its whole part: the
// values stay as they read, and loading the layout says so once.
TEST_F(InputFilesProgram, DecimalCommasInTheDataFileAreWarnedOfOnce) {
  writeFile("layout.xml", evaluableLayout());
  writeFile("data.txt", "time y_obs\n0 0\n1 1,0\n2 3,4\n3 3,2\n");
  const ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(occurrences(result.output, "[Warning]"), 1u) << result.output;
  EXPECT_NE(result.output.find("[Warning]: Data line 2 of \"data.txt\" has text after the number in "
                               "column \"y_obs\", which is not read (a decimal comma ends a number); "
                               "3 field(s) of the file have such text.\n"),
            std::string::npos)
      << result.output;
  // The values read are those of the well-formed file 0 0 / 1 1 / 2 3 / 3 3.
  EXPECT_TRUE(endsWith(result.output, kOwnScore)) << result.output;

  writeFile("data.txt", "time\ty_obs\r\n0\t0\r\n1\t0x1\r\n2\t3e0\r\n3\t3\r\n");
  const ProgramResult clean = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(clean.output.find("[Warning]"), std::string::npos) << clean.output;
  EXPECT_TRUE(endsWith(clean.output, kOwnScore)) << clean.output;
}

// The tables that scripts write as a matter of course read as the table they
// are: names padded to align the columns, lines that end in a tab. The run
// then steps through the same table as without the script.
TEST_F(InputFilesProgram, ScriptTablesReadAsWritten) {
  writeFile("layout.xml", evaluableLayout());
  ASSERT_EQ(runLayoutrunner({"layout.xml", "RUN", "plain.txt"}).status, 0);
  const std::string plain = readFile("plain.txt");
  ASSERT_EQ(plain, "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t1\n2\t3\t2\n3\t3\t3\n");
  struct Case {
    const char* what;
    const char* sed;  // the script: sed <sed> in.txt > out.txt
  };
  const Case cases[] = {
      {"as this system wrote it", "''"},
      {"names padded before the tab", "'1s/\\t/ \\t/g'"},
      {"names padded on both sides", "'1s/\\t/  \\t /g; 1s/^/ /; 1s/$/ /'"},
      {"header and rows ending in a tab", "'s/$/\\t/'"},
      {"the header alone ending in a tab", "'1s/$/\\t/'"},
      {"CRLF lines ending in a tab", "'s/$/\\t\\r/'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("pre.sh", std::string("sed ") + c.sed + " in.txt > out.txt\n");
    writeFile("layout.xml", scriptLayout("pre", "sh pre.sh"));
    const ProgramResult result = runLayoutrunner({"layout.xml", "RUN", "run.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.find("[Warning]"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("[Error]"), std::string::npos) << result.output;
    EXPECT_EQ(readFile("run.txt"), plain);
  }
}

// A name in a script's table that still names no column is warned of once a
// command, not at each of the thousands of runs of a calibration.
TEST_F(InputFilesProgram, AnUnknownNameInAScriptsTableIsWarnedOfOncePerCommand) {
  writeFile("post.sh", "sed '1s/$/\\tzz/; 2,$s/$/\\t0/' in.txt > out.txt\n");
  writeFile("layout.xml", scriptLayout("post", "sh post.sh"));
  const std::string warning =
      "[Warning]: Column \"zz\" of \"out.txt\" names no column of the data table; its values are not "
      "read.\n";
  const ProgramResult result = runLayoutrunner({"layout.xml", "CAL", "cal.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(occurrences(result.output, warning), 1u) << result.output;
  EXPECT_EQ(occurrences(result.output, "[Warning]"), 1u) << result.output;
  EXPECT_TRUE(endsWith(result.output, "\nResult: CAL completed.\n\n")) << result.output;
  EXPECT_TRUE(fileExists("cal.txt"));
}

}  // namespace
