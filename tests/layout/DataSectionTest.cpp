// The data section: the data table, its added, exported and time columns,
// and the series links of its columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "data/kOSDataTable.h"
#include "data/kOSSeriesInterface.h"

namespace {

// Three columns t, obs and sim over three rows with times 0, 1 and 2; obs holds 1, 3 and 5, so obs
// at row 2 is 5, as ColumnElementsAddOrMarkColumns checks.
const char kTable[] = "t obs sim\n0 1 2\n1 3 4\n2 5 6\n";

// Names come in the order getAllIndexes returns, so the expected vectors below pin the column
// order as well as the set of names.
std::vector<std::string> columnNames(kOSDataTable* table) {
  std::vector<std::string> names;
  for (int index : table->getAllIndexes()) names.push_back(table->colNameForIndex(index));
  return names;
}

}  // namespace

// A column element outside any data element is not read at all: nothing is printed, no table or
// series interface is made and no column is marked for export.
TEST_F(LayoutTest, LayoutWithoutDataHasNoTableAndNoSeries) {
  loadBody("  <column export=\"1\">x</column>\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->dataTable(), nullptr);
  EXPECT_EQ(layout->seriesInterface, nullptr);
  EXPECT_TRUE(layout->exportedColumns.empty());
  EXPECT_EQ(layout->validity(), 0);
}

// Without src the whole data element is dropped before its children are read, so the srcseries
// file is never opened and no series interface exists, unlike the failing-file cases below, where
// one does.
TEST_F(LayoutTest, DataWithoutSourceMakesNothing) {
  writeFile("in.txt", "1 2 3\n");
  loadBody(
      "  <data timecol=\"obs\">\n"
      "    <column export=\"1\" srcseries=\"in.txt\">x</column>\n"
      "  </data>\n");
  EXPECT_EQ(output, "[Error]: layout.xml:2 <data> must have an [src] attribute.\n");
  EXPECT_EQ(layout->dataTable(), nullptr);
  EXPECT_EQ(layout->seriesInterface, nullptr);
  EXPECT_TRUE(layout->exportedColumns.empty());
  EXPECT_EQ(layout->validity(), 0);
}

TEST_F(LayoutTest, TableFileWithoutRowsIsDropped) {
  writeFile("header.txt", "t obs\n");
  writeFile("rejected.txt", "t obs\n1\n2 3 4\n");
  // A directory named as the table source is one of the failing sources below.
  std::filesystem::create_directory("folder");
  writeFile("in.txt", "1 2 3\n");
  struct Case {
    const char* source;
  };
  // Each source fails a different way: no such file, a header with no rows, rows whose value count
  // differs from the two header names, a directory, and an empty name.
  const Case cases[] = {{"missing.txt"}, {"header.txt"}, {"rejected.txt"}, {"folder"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    loadBody(std::string("\n  <data src=\"") + c.source +
             "\" timecol=\"obs\">\n"
             "    <column export=\"1\" srcseries=\"in.txt\">x</column>\n"
             "  </data>\n");
    // The table reader's own messages come first.
    const std::string last = std::string("[Error]: layout.xml:3 Data table could not be initialized from file \"") +
                             c.source + "\"\n";
    // The size check comes first so that substr below never gets a start past the end, which would
    // throw instead of failing the test.
    ASSERT_GE(output.size(), last.size()) << output;
    EXPECT_EQ(output.substr(output.size() - last.size()), last);
    EXPECT_EQ(layout->dataTable(), nullptr);
    // The series interface exists, on no table and without links; the
    // column elements are not read.
    ASSERT_NE(layout->seriesInterface, nullptr);
    EXPECT_TRUE(layout->seriesInterface->seriesLinks().empty());
    EXPECT_TRUE(layout->exportedColumns.empty());
    EXPECT_EQ(layout->validity(), 0);
  }
  loadBody("  <data src=\"missing.txt\"/>\n");
  EXPECT_EQ(output,
            "[Error]: failed to open data file \"missing.txt\".\n"
            "[Error]: layout.xml:2 Data table could not be initialized from file \"missing.txt\"\n");
}

TEST_F(LayoutTest, TimeColumn) {
  writeFile("table.txt", kTable);
  // The empty-timecol case below shows that an empty name falls back to the first column without
  // this warning.
  const char* missed =
      "[Warning]: layout.xml:2 The [timecol] of <data> names no column; the first column is used "
      "as time.\n";
  struct Case {
    const char* attributes;
    const char* expected;
    const char* output;
  };
  // The last case shows that column elements add their columns before the time column is looked
  // up: extra is not in table.txt, yet it becomes the time column.
  const Case cases[] = {
      {"", "t", ""},
      {" timecol=\"sim\"", "sim", ""},
      {" timecol=\"t\"", "t", ""},
      {" timecol=\"nosuch\"", "t", missed},  // the first column, and said so
      {" timecol=\"\"", "t", ""},
      {" timecol=\"Sim\"", "t", missed},     // names compare exactly
      {" timecol=\"extra\"", "extra", ""},  // added by a column element
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // Every case also adds the column extra, which has neither srcseries nor destseries, so no
    // series link is made.
    loadBody(std::string("  <data src=\"table.txt\"") + c.attributes +
             ">\n    <column>extra</column>\n  </data>\n");
    EXPECT_EQ(output, c.output);
    ASSERT_NE(layout->dataTable(), nullptr);
    EXPECT_EQ(layout->dataTable()->timeColumn(), c.expected);
    EXPECT_NE(layout->dataTable()->timePort(), nullptr);
    EXPECT_EQ(layout->dataTable()->numRows(), 3);
    ASSERT_NE(layout->seriesInterface, nullptr);
    EXPECT_TRUE(layout->seriesInterface->seriesLinks().empty());
  }
}

// A time that goes back makes the solver skip that step, so every later row
// shows the values of a shifted time: one warning, for the first such row.
TEST_F(LayoutTest, TimeGoingBackIsToldOnceAtItsFirstRow) {
  struct Case {
    const char* times;    // the time column, one value a row
    const char* message;  // the warning's text, if any
  };
  // In 0 2 1 0.5 3 2 rows count from 0: row 2 holds 1 after 2, the first step back. 0.5 after 1
  // and 2 after 3 also go back but give no further warning. In 0 1 nan 0.5 the 0.5 follows a NaN
  // and gives none.
  const Case cases[] = {
      {"0 1 2 3", ""},
      {"0 1 1 2", ""},  // equal times are no step back
      {"0 2 1 0.5 3 2", "Time goes back at row 2 of the data (1 after 2); that step is not simulated."},
      {"5 0 1", "Time goes back at row 1 of the data (0 after 5); that step is not simulated."},
      {"0 nan 1 2", ""},  // a NaN time is no step back
      {"0 1 nan 0.5", ""},
      {"0 -0.25 nan", "Time goes back at row 1 of the data (-0.25 after 0); that step is not simulated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.times);
    // Each whitespace-separated token becomes one row with an obs value of 1; tokens stay text, so
    // nan reaches the file as written.
    std::string table = "t obs\n";
    std::istringstream times(c.times);
    std::string time;
    while (times >> time) table += time + " 1\n";
    writeFile("table.txt", table);
    loadBody("  <data src=\"table.txt\"/>\n");
    const std::string message = c.message;
    const std::string expected = message.empty() ? "" : "[Warning]: layout.xml:2 " + message + "\n";
    EXPECT_EQ(output, expected);
    // Time going back is only a warning: the table is still made.
    ASSERT_NE(layout->dataTable(), nullptr);
  }
}

TEST_F(LayoutTest, ColumnElementsAddOrMarkColumns) {
  writeFile("table.txt", kTable);
  // Trace: extra is added; obs already exists and is only marked; the second extra is only marked;
  // <column/> adds a column with an empty name; the next empty-named element finds that column and
  // marks it; the last element adds two words with its blanks collapsed. Each existing name warns,
  // without a location.
  loadBody(
      "  <data src=\"table.txt\">\n"
      "    <column>extra</column>\n"
      "    <column export=\"1\">obs</column>\n"
      "    <column export=\"true\">extra</column>\n"
      "    <column/>\n"
      "    <column export=\"1\"></column>\n"
      "    <column export=\"1\">  two  words </column>\n"
      "  </data>\n");
  EXPECT_EQ(output,
            "[Warning]: Column obs already exists.\n"
            "[Warning]: Column extra already exists.\n"
            "[Warning]: Column  already exists.\n");
  kOSDataTable* table = layout->dataTable();
  ASSERT_NE(table, nullptr);
  // Table columns keep their file order, and added ones follow in the order they first appear.
  EXPECT_EQ(columnNames(table),
            (std::vector<std::string>{"t", "obs", "sim", "extra", "", "two words"}));
  // Added columns read 0 in every row.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(table->valueForColumn("extra", row), 0.0);
    EXPECT_EQ(table->valueForColumn("", row), 0.0);
  }
  EXPECT_EQ(table->valueForColumn("obs", 2), 5.0);
  // Export marks follow element order, not column order: obs precedes extra, though extra was
  // added first.
  EXPECT_EQ(layout->exportedColumns, (std::vector<std::string>{"obs", "extra", "", "two words"}));
}

TEST_F(LayoutTest, ExportSwitch) {
  writeFile("table.txt", kTable);
  struct Case {
    const char* value;
    bool marked;
  };
  // Only 1 or true, in any letter case, marks a column. The value is neither trimmed nor read as a
  // number, so 01, 1.0 and blank-padded true leave a column unmarked.
  const Case cases[] = {
      {"1", true},    {"true", true},  {"TRUE", true},  {"True", true},   {"tRuE", true},
      {"0", false},   {"false", false}, {"yes", false}, {"", false},      {" true", false},
      {"true ", false}, {"2", false},  {"01", false},   {"1.0", false},
  };
  std::string body = "  <data src=\"table.txt\">\n";
  std::vector<std::string> expected;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // Columns are named c0, c1, and so on by case index, so expected holds the marked ones in
    // element order.
    std::string name = "c" + std::to_string(i);
    body += "    <column export=\"" + std::string(cases[i].value) + "\">" + name + "</column>\n";
    if (cases[i].marked) expected.push_back(name);
  }
  loadBody(body + "    <column>unmarked</column>\n  </data>\n");
  // Unrecognised export values are treated as unmarked without any message.
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->exportedColumns, expected);
}

TEST_F(LayoutTest, SeriesLinksInputsFirstInColumnOrder) {
  writeFile("table.txt", kTable);
  writeFile("inA.txt", "1 2 3\n");
  writeFile("inB2.txt", "4 5 6\n");
  writeFile("inC.txt", "7 8 9\n");
  // inB.txt does not exist: the later element for B replaces its path before
  // any link is made, so it is never opened.
  loadBody(
      "  <data src=\"table.txt\">\n"
      "    <column srcseries=\"inB.txt\">B</column>\n"
      "    <column destseries=\"outSim.txt\">sim</column>\n"
      "    <column destseries=\"outA.txt\">A</column>\n"
      "    <column srcseries=\"inA.txt\">A</column>\n"
      "    <column srcseries=\"inC.txt\" destseries=\"outC.txt\" export=\"1\">C</column>\n"
      "    <column srcseries=\"inB2.txt\">B</column>\n"
      "  </data>\n");
  // sim is a table column, A was just added by its destseries element, and B by the first element,
  // so each repeat warns; C, which has both attributes, gets the error instead.
  EXPECT_EQ(output,
            "[Warning]: Column sim already exists.\n"
            "[Warning]: Column A already exists.\n"
            "[Error]: layout.xml:2 <column> must have either an [srcseries] or a [destseries] "
            "attribute, but not both.\n"
            "[Warning]: Column B already exists.\n");
  ASSERT_NE(layout->seriesInterface, nullptr);
  std::vector<std::string> links;
  for (const kOSSeriesMap& link : layout->seriesInterface->seriesLinks()) {
    links.push_back((link.output ? "out " : "in ") + link.column + " " + link.file);
  }
  // Inputs come before outputs, and within each group the expected order is by column name: the
  // columns were added as B, A, C, yet the inputs read A, B, C, and out A precedes out sim.
  EXPECT_EQ(links, (std::vector<std::string>{"in A inA.txt", "in B inB2.txt", "in C inC.txt",
                                             "out A outA.txt", "out sim outSim.txt"}));
  // The column with both attributes keeps its export mark and its input link.
  EXPECT_EQ(layout->exportedColumns, (std::vector<std::string>{"C"}));
  // The destseries of the column with both attributes gets no link, so its file is never written.
  EXPECT_FALSE(fileExists("outC.txt"));
}

TEST_F(LayoutTest, SeriesLinkFailuresAreReportedByTheSeriesInterface) {
  writeFile("table.txt", kTable);
  loadBody(
      "  <data src=\"table.txt\">\n"
      "    <column srcseries=\"missing.txt\">obs</column>\n"
      "  </data>\n");
  // The interface reports the file itself; the table stays usable.
  EXPECT_NE(output.find("missing.txt"), std::string::npos) << output;
  // No layout.xml location appears, so the message comes from the interface, not from the layout
  // reader.
  EXPECT_EQ(output.find("layout.xml"), std::string::npos) << output;
  ASSERT_NE(layout->seriesInterface, nullptr);
  // A series file that cannot be opened leaves no link.
  EXPECT_TRUE(layout->seriesInterface->seriesLinks().empty());
  EXPECT_NE(layout->dataTable(), nullptr);
}

TEST_F(LayoutTest, OnlyTheFirstDataElementIsRead) {
  writeFile("table.txt", kTable);
  writeFile("other.txt", "x y\n5 6\n");
  loadBody(
      "  <data src=\"table.txt\"><column>first</column></data>\n"
      "  <model type=\"nosuch\" id=\"m\"/>\n"
      "  <data src=\"other.txt\"><column>second</column></data>\n"
      "  <data src=\"missing.txt\"/>\n");
  // Two extra data elements give a single warning, and missing.txt is never opened, since no open
  // failure is printed. The model error comes first.
  EXPECT_EQ(output,
            "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n"
            "[Warning]: layout.xml:2 Only the first <data> tag is processed.\n");
  ASSERT_NE(layout->dataTable(), nullptr);
  // The column element of the ignored second data element adds nothing.
  EXPECT_EQ(columnNames(layout->dataTable()), (std::vector<std::string>{"t", "obs", "sim", "first"}));

  // Also after a first element that fails.
  loadBody(
      "  <data>\n  </data>\n"
      "  <data src=\"table.txt\"/>\n");
  // The failing first data element still counts as the one processed, so the valid second one is
  // ignored and no table exists.
  EXPECT_EQ(output,
            "[Error]: layout.xml:2 <data> must have an [src] attribute.\n"
            "[Warning]: layout.xml:2 Only the first <data> tag is processed.\n");
  EXPECT_EQ(layout->dataTable(), nullptr);
}
