// Series links: input files feed a column one line per sample run, output
// files collect a column one line per run. Files are real files in a fresh
// working directory.
#include "data/kOSDataTable.h"
#include "data/kOSSeriesInterface.h"

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected NaNs are matched with isnan in expectValues, because NaN never compares equal.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Column d (1 to 4) is never touched by the links and serves as a check that other columns stay as
// they were.
class SeriesInterfaceTest : public TempDirTest {
protected:
  // Four rows; a, b and c start at 0 and d counts the rows.
  void SetUp() override {
    TempDirTest::SetUp();
    writeFile("table.dat", "t\ta\tb\tc\td\n0\t0\t0\t0\t1\n1\t0\t0\t0\t2\n2\t0\t0\t0\t3\n3\t0\t0\t0\t4\n");
    table = std::make_unique<kOSDataTable>("table.dat");
    ASSERT_EQ(table->numRows(), 4);
  }

  std::vector<double> column(const std::string& name) { return *table->vectorForColumn(name); }

  std::unique_ptr<kOSDataTable> table;
};

// Because this helper returns void, a size mismatch stops only the helper, not the test. A NaN in
// expected accepts any NaN, since EXPECT_EQ would fail on NaN == NaN.
void expectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                  const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << ", row " << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << what << ", row " << i;
    }
  }
}

// Traced over the four rows: "1 2" fills 1,2,1,2; "1 x 3" gives 1,NaN,3 and wraps back to 1; "9 10
// … 14" uses only the first four; "7 8 \r" gives 7,8,7,8.
TEST_F(SeriesInterfaceTest, SuccessiveRunsReadSuccessiveLinesRepeatingShortLines) {
  // A single value fills the column; fewer values than rows repeat from the
  // first; unreadable fields are NaN; surplus values are ignored; a carriage
  // return before the line end and blanks around the fields are harmless.
  writeFile("in.txt", "5\n1 2\n1\tx\t3\n  9  10 11 12 13 14\n7 8 \r\n");
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("a", "in.txt", false);
  const std::vector<std::vector<double>> expected = {
      {5, 5, 5, 5}, {1, 2, 1, 2}, {1, NaN, 3, 1}, {9, 10, 11, 12}, {7, 8, 7, 8}};
  for (size_t run = 0; run < expected.size(); ++run) {
    StdoutCapture capture;
    // Each call consumes one line for each input link.
    series.refreshInputs();
    EXPECT_EQ(capture.release(), "") << "run " << run;
    expectValues(column("a"), expected[run], "run " + std::to_string(run));
    // The table ends at its last row with that row committed.
    EXPECT_EQ(table->pos(), 3);
    EXPECT_EQ(*table->portForColumn("a"), expected[run][3]);
  }
  // The other columns are not written by an input link.
  expectValues(column("d"), {1, 2, 3, 4}, "other columns");
}

// Blank lines and lines of only blanks and tabs still use up a line of short.txt while b keeps
// advancing through long.txt. Once short.txt is exhausted, every later run warns.
TEST_F(SeriesInterfaceTest, ALineWithoutValuesWarnsAndLeavesItsColumnWhileOthersRefresh) {
  writeFile("short.txt", "1 2\n\n \t \n3\n");
  writeFile("long.txt", "10\n20\n30\n40\n50\n60\n");
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("a", "short.txt", false);
  series.addSeriesLink("b", "long.txt", false);
  const std::string blank =
      "[Warning]: Series file \"short.txt\" has no values for data column \"a\"; column left "
      "unchanged.\n";
  struct Run {
    std::string output;
    std::vector<double> a;
    double b;
  };
  const Run runs[] = {
      {"", {1, 2, 1, 2}, 10},
      {blank, {1, 2, 1, 2}, 20},   // empty line
      {blank, {1, 2, 1, 2}, 30},   // blanks and tabs only
      {"", {3, 3, 3, 3}, 40},      // the cursor went on to the next line
      {blank, {3, 3, 3, 3}, 50},   // exhausted
      {blank, {3, 3, 3, 3}, 60},   // and stays so
  };
  for (size_t i = 0; i < sizeof runs / sizeof runs[0]; ++i) {
    StdoutCapture capture;
    series.refreshInputs();
    EXPECT_EQ(capture.release(), runs[i].output) << "run " << i;
    expectValues(column("a"), runs[i].a, "a, run " + std::to_string(i));
    expectValues(column("b"), std::vector<double>(4, runs[i].b), "b, run " + std::to_string(i));
  }
}

TEST_F(SeriesInterfaceTest, InputLinksOnOneFileEachReadItsLines) {
  writeFile("in.txt", "1\n2\n");
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("a", "in.txt", false);
  series.addSeriesLink("b", "in.txt", false);
  series.refreshInputs();
  expectValues(column("a"), {1, 1, 1, 1}, "a");
  expectValues(column("b"), {1, 1, 1, 1}, "b");
  series.refreshInputs();
  expectValues(column("a"), {2, 2, 2, 2}, "a");
  expectValues(column("b"), {2, 2, 2, 2}, "b");
}

// Output lines are tab-separated with 6 significant digits: 1234567 becomes 1.23457e+06, 1/3
// becomes 0.333333, and NaN becomes nan.
TEST_F(SeriesInterfaceTest, SuccessiveRunsAppendSuccessiveLinesInDefaultFormat) {
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("a", "out.txt", true);
  auto& a = *table->vectorForColumn("a");
  a = {0.1, 1234567, NaN, -2.5e-7};
  series.refreshOutputs();
  a = {1, 2, 3, 1.0 / 3};
  series.refreshOutputs();
  EXPECT_EQ(readFile("out.txt"), "0.1\t1.23457e+06\tnan\t-2.5e-07\n1\t2\t3\t0.333333\n");
}

// Adding an output link does not truncate an existing file. Only the first refreshOutputs replaces
// its contents, and later runs append.
TEST_F(SeriesInterfaceTest, ExistingOutputFileSurvivesLoadingAndIsReplacedAtTheFirstLine) {
  writeFile("out.txt", "earlier run\n");
  {
    // A layout load without a sample run: the file keeps its lines.
    kOSSeriesInterface series(table.get());
    series.addSeriesLink("d", "out.txt", true);
  }
  EXPECT_EQ(readFile("out.txt"), "earlier run\n");

  kOSSeriesInterface series(table.get());
  series.addSeriesLink("d", "out.txt", true);
  EXPECT_EQ(readFile("out.txt"), "earlier run\n");
  series.refreshOutputs();
  EXPECT_EQ(readFile("out.txt"), "1\t2\t3\t4\n");
  series.refreshOutputs();
  EXPECT_EQ(readFile("out.txt"), "1\t2\t3\t4\n1\t2\t3\t4\n");

  // A missing output file is created when the link is added.
  series.addSeriesLink("a", "new.txt", true);
  // A link to a missing output file creates the file, empty, when the link is added.
  EXPECT_TRUE(fileExists("new.txt"));
  EXPECT_EQ(readFile("new.txt"), "");
}

// Links b, a and d on one file write their lines in the order they were added, b then a then d.
// The file's old lines are dropped at the first run.
TEST_F(SeriesInterfaceTest, OutputLinksOnOneFileShareItInListOrder) {
  writeFile("out.txt", "old\nlines\n");
  *table->vectorForColumn("a") = {1, 1, 1, 1};
  *table->vectorForColumn("b") = {2, 2, 2, 2};
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("b", "out.txt", true);
  series.addSeriesLink("a", "out.txt", true);
  // Another spelling of the same path is the same file.
  series.addSeriesLink("d", "./out.txt", true);
  series.refreshOutputs();
  series.refreshOutputs();
  const std::string oneRun = "2\t2\t2\t2\n1\t1\t1\t1\n1\t2\t3\t4\n";
  EXPECT_EQ(readFile("out.txt"), oneRun + oneRun);
}

// With no rows, neither refresh moves the table off position -1, and no output line is written, so
// the file keeps its earlier contents.
TEST_F(SeriesInterfaceTest, TableWithoutRowsWritesNoLineAndKeepsTheFile) {
  writeFile("empty.dat", "t\ta\n");
  writeFile("out.txt", "earlier run\n");
  writeFile("in.txt", "1 2\n");
  kOSDataTable empty("empty.dat");
  kOSSeriesInterface series(&empty);
  series.addSeriesLink("a", "out.txt", true);
  series.addSeriesLink("a", "in.txt", false);
  series.refreshInputs();
  series.refreshOutputs();
  EXPECT_EQ(empty.pos(), -1);
  EXPECT_EQ(readFile("out.txt"), "earlier run\n");
}

// out.txt exists but is empty: it was created when the link was added, and nothing was written
// once column b was gone.
TEST_F(SeriesInterfaceTest, LinksOfDeletedColumnsAreSkipped) {
  writeFile("in.txt", "9\n");
  kOSSeriesInterface series(table.get());
  series.addSeriesLink("a", "in.txt", false);
  series.addSeriesLink("b", "out.txt", true);
  table->deleteColumn("a");
  table->deleteColumn("b");
  StdoutCapture capture;
  series.refreshInputs();
  series.refreshOutputs();
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(readFile("out.txt"), "");
  // The input line was not consumed: a new column "a" would still read line 1.
}

TEST_F(SeriesInterfaceTest, RefusedLinksReportAndAddNothing) {
  writeFile("in.txt", "1\n");
  kOSSeriesInterface series(table.get());
  kOSSeriesInterface withoutTable(nullptr);
  struct Refusal {
    kOSSeriesInterface* interface;
    const char* column;
    const char* file;
    bool output;
    const char* message;
  };
  // Each refusal prints exactly one message: no table, a column name that does not match in case,
  // an input file that cannot be opened, or an output path whose directory does not exist.
  const Refusal refusals[] = {
      {&withoutTable, "a", "in.txt", false,
       "[Error]: Cannot create series link to \"a\" without a valid data table.\n"},
      {&series, "A", "in.txt", false, "[Error]: Series link refers to an invalid column \"A\".\n"},
      {&series, "a", "missing.txt", false,
       "[Error]: failed to open series file \"missing.txt\" for data column \"a\".\n"},
      {&series, "a", "no/such/dir/out.txt", true,
       "[Error]: failed to open series file \"no/such/dir/out.txt\" for data column \"a\".\n"},
  };
  for (const Refusal& r : refusals) {
    StdoutCapture capture;
    r.interface->addSeriesLink(r.column, r.file, r.output);
    EXPECT_EQ(capture.release(), r.message) << r.column << " " << r.file;
  }
  EXPECT_TRUE(series.seriesLinks().empty());
  EXPECT_TRUE(withoutTable.seriesLinks().empty());
  // These refresh calls on the interface without a table assert nothing; they only have to finish.
  withoutTable.refreshInputs();
  withoutTable.refreshOutputs();

  // The same link twice warns once; the same pair in both directions is two links.
  StdoutCapture capture;
  // A duplicate needs the same column, file and direction. Input and output print the same
  // warning, and the links stay in the order they were added.
  series.addSeriesLink("a", "in.txt", false);
  series.addSeriesLink("a", "in.txt", false);
  series.addSeriesLink("a", "in.txt", true);
  series.addSeriesLink("a", "in.txt", true);
  const std::string warning =
      "[Warning]: series link already defined between data column \"a\" and file \"in.txt\". "
      "Redefinition ignored.\n";
  EXPECT_EQ(capture.release(), warning + warning);
  ASSERT_EQ(series.seriesLinks().size(), 2u);
  EXPECT_FALSE(series.seriesLinks()[0].output);
  EXPECT_TRUE(series.seriesLinks()[1].output);

  series.removeSeriesLinks();
  EXPECT_TRUE(series.seriesLinks().empty());
}

TEST(SeriesLineTest, ReadAndWriteALineOnStreams) {
  // "0x10" parses as hex 16, and "2,5" yields 2 because parsing stops at the comma. Five values
  // come back.
  std::istringstream in("1.5e2 0x10 -inf nan 2,5\n");
  std::vector<double> values = kOSSeriesInterface::readALine(&in);
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], 150);
  EXPECT_EQ(values[1], 16);
  EXPECT_EQ(values[2], -INFINITY);
  EXPECT_TRUE(std::isnan(values[3]));
  EXPECT_EQ(values[4], 2);
  // A stream at its end and a null stream both give an empty line.
  EXPECT_TRUE(kOSSeriesInterface::readALine(&in).empty());  // at the end
  EXPECT_TRUE(kOSSeriesInterface::readALine(nullptr).empty());

  std::ostringstream out;
  const std::vector<double> none;
  // An empty vector and a null pointer write nothing, not even a newline.
  kOSSeriesInterface::writeALine(&out, &none);
  kOSSeriesInterface::writeALine(&out, nullptr);
  EXPECT_EQ(out.str(), "");
  const std::vector<double> some = {INFINITY, 100000, 1000000};
  kOSSeriesInterface::writeALine(&out, &some);
  // With 6 significant digits, 100000 stays as it is and 1000000 becomes 1e+06.
  EXPECT_EQ(out.str(), "inf\t100000\t1e+06\n");
  out.setstate(std::ios::failbit);
  // On a stream in a failed state, nothing is added.
  kOSSeriesInterface::writeALine(&out, &some);
  EXPECT_EQ(out.str(), "inf\t100000\t1e+06\n");
}

}  // namespace
