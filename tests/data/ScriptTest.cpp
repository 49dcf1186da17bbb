// External scripts: the exchange files they are handed, the command run
// through the shell, the table read back whatever the command returned, and
// the status codes of a script that is not fully configured.
#include "data/kOSDataTable.h"
#include "data/kOSScript.h"
#include "kernel/kOSParameterManager.h"

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScriptTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeFile("table.dat", "t\tx\n0\t1\n1\t2\n2\t3\n");
    table = std::make_unique<kOSDataTable>("table.dat");
    // The assertion ends the test if table.dat was not read, before any later step dereferences
    // the table's columns.
    ASSERT_EQ(table->numRows(), 3);
    // The parameter-file test expects k2[sed2] listed before Kd, though Kd is set up first; the
    // "sed2" second argument is what appears in brackets after the name.
    parameters.initParam("Kd", "", 0.5);
    parameters.initParam("k2", "sed2", 3);
  }

  // Each script is wired to the fixture's table and parameters and keeps the default exchange
  // names (_data.dat in both directions, _pars.dat), as ScriptValueTest shows; it is returned by
  // value, which the copy test shows is allowed.
  kOSScript script(const std::string& command) {
    kOSScript s;
    s.setCommandString(command);
    s.setDataTable(table.get());
    s.setParameterManager(&parameters);
    return s;
  }

  // The copy is taken through an unchecked dereference of vectorForColumn, so it is only used for
  // columns the table has.
  std::vector<double> column(const std::string& name) { return *table->vectorForColumn(name); }

  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager parameters;
};

// The awk command keeps the header and multiplies the second field by 10. Because export goes to
// in.dat and import comes from out.dat, in.dat still holds the original rows while the table takes
// out.dat's rows {10, 20, 30}.
TEST_F(ScriptTest, CommandThatRewritesTheTableChangesIt) {
  kOSScript s = script(
      "awk 'BEGIN{OFS=\"\\t\"} NR==1{print; next} {print $1, $2*10}' in.dat > out.dat");
  s.setExportTableName("in.dat");
  s.setImportTableName("out.dat");
  StdoutCapture capture;
  EXPECT_TRUE(s.execute());
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(s.returnStatus(), 0);
  EXPECT_EQ(readFile("in.dat"), "t\tx\n0\t1\n1\t2\n2\t3\n");
  EXPECT_EQ(column("x"), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(column("t"), (std::vector<double>{0, 1, 2}));
  // After the table is read back, its position is expected at -1.
  EXPECT_EQ(table->pos(), -1);
}

TEST_F(ScriptTest, DefaultsEditTheExchangeFileInPlace) {
  // With the defaults, export and import are the same file, so an in-place edit is what gets read
  // back; the row "2 3" becomes "2 -4".
  kOSScript s = script("sed -i 's/^2\\t3$/2\\t-4/' _data.dat");
  EXPECT_TRUE(s.execute());
  EXPECT_EQ(column("x"), (std::vector<double>{1, 2, -4}));
  // The parameter file is written even though the command never reads it.
  EXPECT_TRUE(fileExists("_pars.dat"));
}

// The status is the raw wait status, not the exit code: exit 3 gives 3 << 8 = 768, and false gives
// 1 << 8 = 256. Any nonzero status makes execute return false.
TEST_F(ScriptTest, FailingCommandReportsTheRawWaitStatusAndStillReloads) {
  struct Case {
    const char* command;
    int status;
  };
  // The command replaces the exchange file before it fails: the table is read back anyway.
  const Case cases[] = {
      {"printf 't\\tx\\n5\\t6\\n' > _data.dat; exit 3", 3 << 8},
      {"printf 't\\tx\\n7\\t8\\n' > _data.dat; false", 1 << 8},
  };
  for (const Case& c : cases) {
    kOSScript s = script(c.command);
    StdoutCapture capture;
    EXPECT_FALSE(s.execute()) << c.command;
    EXPECT_EQ(capture.release(), "") << c.command;
    EXPECT_EQ(s.returnStatus(), c.status) << c.command;
    // Each failing command left a one-row file behind, and the table is read back from it anyway.
    EXPECT_EQ(table->numRows(), 1) << c.command;
  }
  // The table holds the last case's file, "7 8", so x is {8}.
  EXPECT_EQ(column("x"), std::vector<double>{8});
}

TEST_F(ScriptTest, TheCommandSeesTheParameterFileInTheFormAsked) {
  // Without the tab option, each parameter line reads "name: value"; the second script switches to
  // "name<TAB>value".
  kOSScript colon = script("cp params.txt seen.txt");
  colon.setExportParametersName("params.txt");
  EXPECT_TRUE(colon.execute());
  EXPECT_EQ(readFile("seen.txt"), "k2[sed2]: 3\nKd: 0.5\n");

  kOSScript tab = script("cp params.txt seen.txt");
  tab.setExportParametersName("params.txt");
  tab.setExportTabDelimitedParameters(true);
  EXPECT_TRUE(tab.execute());
  EXPECT_EQ(readFile("seen.txt"), "k2[sed2]\t3\nKd\t0.5\n");
}

TEST_F(ScriptTest, CurrentRowIsWrittenWithItsPortValues) {
  // Row 1 becomes current, and its x port is changed without being committed. The export still
  // writes 42 in that row, and the read-back table keeps it.
  table->setRow(1);
  *table->portForColumn("x") = 42;  // not committed yet
  kOSScript s = script("cp _data.dat seen.dat");
  EXPECT_TRUE(s.execute());
  EXPECT_EQ(readFile("seen.dat"), "t\tx\n0\t1\n1\t42\n2\t3\n");
  EXPECT_EQ(column("x"), (std::vector<double>{1, 42, 3}));
}

TEST_F(ScriptTest, EarlierOutputComesBeforeTheCommandsOutput) {
  StdoutCapture capture;
  // The text has no newline, so it stays in the stdio buffer. The expected order shows that
  // execute flushes that buffer before the shell writes "during".
  std::printf("before ");  // still buffered when the command starts
  kOSScript s = script("echo during");
  EXPECT_TRUE(s.execute());
  std::printf("after\n");
  EXPECT_EQ(capture.release(), "before during\nafter\n");
}

TEST_F(ScriptTest, MissingImportFileIsReportedByTheReaderAndTheStatusStillCounts) {
  // The command succeeds (status 0), but the exchange file is gone. The table reader prints its
  // own error, and the table keeps its old values.
  kOSScript s = script("rm _data.dat");
  StdoutCapture capture;
  EXPECT_TRUE(s.execute());
  EXPECT_EQ(capture.release(), "[Error]: failed to open data file \"_data.dat\".\n");
  EXPECT_EQ(s.returnStatus(), 0);
  EXPECT_EQ(column("x"), (std::vector<double>{1, 2, 3}));
}

// Names full of shell syntax are used literally as file names. A file with that exact name exists
// afterwards, and neither "touch" ran.
TEST_F(ScriptTest, FileNamesNeverReachTheShell) {
  const std::string name = "x$(touch injected)";
  kOSScript s = script("true");
  s.setExportTableName(name);
  s.setImportTableName(name);
  s.setExportParametersName(name + ";touch injected2");
  EXPECT_TRUE(s.execute());
  EXPECT_TRUE(fileExists(name));
  EXPECT_FALSE(fileExists("injected"));
  EXPECT_FALSE(fileExists("injected2"));
}

TEST_F(ScriptTest, IncompleteScriptsStopBeforeWritingAnything) {
  struct Case {
    const char* what;
    int status;
    void (*spoil)(kOSScript&);
  };
  // Each case empties one required piece. The status codes run from -6 to -1 in the order the
  // pieces are checked: table, parameters, command, export table, import table, parameter file.
  const Case cases[] = {
      {"no table", -6, [](kOSScript& s) { s.setDataTable(nullptr); }},
      {"no parameters", -5, [](kOSScript& s) { s.setParameterManager(nullptr); }},
      {"empty command", -4, [](kOSScript& s) { s.setCommandString(""); }},
      {"empty export table", -3, [](kOSScript& s) { s.setExportTableName(""); }},
      {"empty import table", -2, [](kOSScript& s) { s.setImportTableName(""); }},
      {"empty parameter file", -1, [](kOSScript& s) { s.setExportParametersName(""); }},
      // The first missing piece decides.
      {"nothing at all", -6,
       [](kOSScript& s) {
         s.setDataTable(nullptr);
         s.setParameterManager(nullptr);
         s.setCommandString("");
       }},
  };
  for (const Case& c : cases) {
    // "touch ran" makes it visible whether the shell was ever started.
    kOSScript s = script("touch ran");
    c.spoil(s);
    StdoutCapture capture;
    EXPECT_FALSE(s.execute()) << c.what;
    EXPECT_EQ(capture.release(), "") << c.what;
    EXPECT_EQ(s.returnStatus(), c.status) << c.what;
    EXPECT_FALSE(fileExists("_data.dat")) << c.what;
    EXPECT_FALSE(fileExists("_pars.dat")) << c.what;
    EXPECT_FALSE(fileExists("ran")) << c.what;
  }
}

TEST(ScriptValueTest, DefaultsCopiesAndOrder) {
  kOSScript s;
  EXPECT_EQ(s.commandString(), "echo Hello World!");
  EXPECT_EQ(s.exportTableNameString(), "_data.dat");
  EXPECT_EQ(s.importTableNameString(), "_data.dat");
  EXPECT_EQ(s.exportParametersNameString(), "_pars.dat");
  EXPECT_EQ(s.orderValue(), 999u);
  // -9 is the status before any execute.
  EXPECT_EQ(s.returnStatus(), -9);
  EXPECT_FALSE(s.exportsTabDelimitedParameters());

  // A copy keeps its own status.
  kOSScript copy = s;
  // The default script has no table, so the copy fails with -6, while the original keeps -9.
  EXPECT_FALSE(copy.execute());
  EXPECT_EQ(copy.returnStatus(), -6);
  EXPECT_EQ(s.returnStatus(), -9);

  // Orders compare as unsigned numbers: 10 after 2, and a negative order
  // (taken as a huge unsigned value) after everything.
  std::vector<kOSScript> scripts(4);
  // Cast to unsigned, -1 becomes the largest unsigned value, so it sorts after 10. The command
  // strings only label each script so the sorted order can be read back.
  const int orders[] = {10, -1, 2, 7};
  for (int i = 0; i < 4; ++i) {
    scripts[i].setOrder(static_cast<unsigned int>(orders[i]));
    scripts[i].setCommandString(std::to_string(orders[i]));
  }
  std::sort(scripts.begin(), scripts.end());
  std::vector<std::string> sorted;
  for (const kOSScript& script : scripts) sorted.push_back(script.commandString());
  EXPECT_EQ(sorted, (std::vector<std::string>{"2", "7", "10", "-1"}));
}

}  // namespace
