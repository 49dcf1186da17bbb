// The data table's text files: reading at construction, reloading after an
// external script, the tab-separated writer and the VESTRA data format.
#include "data/kOSDataTable.h"
#include "kernel/kOSLineReader.h"
#include "support/HeapWatch.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string fixture(const std::string& name) {
  return std::string(LR_TEST_DATA_DIR) + "/tables/" + name;
}

// Equal values, NaN equal to NaN.
bool sameValue(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

// The column names in index order.
std::vector<std::string> columnNames(const kOSDataTable& table) {
  std::vector<std::string> names;
  for (int index : table.getAllIndexes()) names.push_back(table.colNameForIndex(index));
  return names;
}

// Every row of the table, read through its value vectors.
std::vector<std::vector<double>> tableRows(kOSDataTable& table) {
  std::vector<std::vector<double>> rows(static_cast<size_t>(table.numRows()));
  for (const std::string& name : columnNames(table)) {
    const std::vector<double>& values = *table.vectorForColumn(name);
    EXPECT_EQ(values.size(), rows.size()) << "column " << name;
    for (size_t r = 0; r < rows.size() && r < values.size(); ++r) rows[r].push_back(values[r]);
  }
  return rows;
}

void expectRows(kOSDataTable& table, const std::vector<std::vector<double>>& expected,
                const std::string& what) {
  const std::vector<std::vector<double>> rows = tableRows(table);
  ASSERT_EQ(rows.size(), expected.size()) << what;
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), expected[r].size()) << what << " row " << r;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      EXPECT_TRUE(sameValue(rows[r][c], expected[r][c]))
          << what << " row " << r << " column " << c << ": " << rows[r][c] << " expected "
          << expected[r][c];
    }
  }
}

// ---- Reading ----------------------------------------------------------------------

struct ReadCase {
  const char* file;
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  const char* output;
};

const ReadCase kReadCases[] = {
    {"empty.txt", {}, {}, ""},
    {"header_only.txt", {"time", "a", "b"}, {}, ""},
    // Empty lines are neither read nor counted; a line of blanks is counted and
    // skipped; the last line has no line feed.
    {"blank_lines.txt",
     {"t", "x"},
     {{1, 2}, {3, 4}, {5, 6}},
     "[Warning]: Row 3 contains 0 columns instead of 2 - skipped.\n"},
    {"field_counts.txt",
     {"t", "x", "y"},
     {{1, 2, 3}, {10, 11, 12}},
     "[Warning]: Row 2 contains 2 columns instead of 3 - skipped.\n"
     "[Warning]: Row 3 contains 4 columns instead of 3 - skipped.\n"},
    {"conversions.txt",
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
     {{kNaN, kNaN, kInf, 1e-3, 16, 1.5, kNaN, kNaN, 1, -kInf, kInf}},
     ""},
    // Carriage returns: clean header names; the one ending a data line stays in
    // its last field, which still converts; a line of a carriage return alone
    // has one field.
    {"crlf.txt",
     {"t", "x"},
     {{1, 2}, {3, 4}},
     "[Warning]: Row 2 contains 1 columns instead of 2 - skipped.\n"},
    {"crlf_one_column.txt", {"x"}, {{kNaN}, {5}}, ""},
    // A repeated header name keeps its first column only, so a data line with
    // one field per header name has one field too many.
    {"repeated_header.txt",
     {"t", "a"},
     {{4, 5}},
     "[Warning]: Column a already exists.\n"
     "[Warning]: Row 1 contains 3 columns instead of 2 - skipped.\n"},
    // No columns: a line of blanks or tabs has as many fields as there are
    // columns, none, and is a row.
    {"no_columns.txt", {}, {{}, {}}, ""},
};

TEST(DataTableRead, FixtureFiles) {
  for (const ReadCase& c : kReadCases) {
    StdoutCapture capture;
    kOSDataTable table(fixture(c.file));
    EXPECT_EQ(capture.release(), c.output) << c.file;
    EXPECT_EQ(columnNames(table), c.names) << c.file;
    EXPECT_EQ(table.numRows(), static_cast<int>(c.rows.size())) << c.file;
    expectRows(table, c.rows, c.file);
    EXPECT_EQ(table.pos(), -1);
    EXPECT_EQ(table.timePort(), nullptr);
  }
}

TEST(DataTableRead, UnreadableFilesGiveAnEmptyTable) {
  for (const std::string& path : {fixture("missing.txt"), std::string(LR_TEST_DATA_DIR)}) {
    StdoutCapture capture;
    kOSDataTable table(path);
    EXPECT_EQ(capture.release(), "[Error]: failed to open data file \"" + path + "\".\n");
    EXPECT_TRUE(table.getAllIndexes().empty());
    EXPECT_EQ(table.numRows(), 0);
  }
}

// ---- Writing ------------------------------------------------------------------------

class DataTableFiles : public TempDirTest {};

TEST_F(DataTableFiles, LongFilesReadLineByLineAsTheFixturesDo) {
  // Every form of a data line, many times over in a seeded order, so that
  // lines and fields lie across the blocks in which the file is read: each
  // line gives its row (or its warning, with its number among the lines that
  // are not empty) exactly as it does alone.
  struct Form {
    std::string line;
    std::vector<double> row;  // empty: the line has no row
    size_t fields;            // of a skipped line
    const char* textAfter;    // the column of a field with text after its number
  };
  const std::vector<Form> forms = {
      {"1 2", {1, 2}, 0, nullptr},
      {"\t 0x10\t1,5 ", {16, 1}, 0, "x"},
      {"nan -INF", {kNaN, -kInf}, 0, nullptr},
      {"1.5abc -", {1.5, kNaN}, 0, "t"},
      {"1e-3 7\r", {1e-3, 7}, 0, nullptr},
      {"-0.25   1e300", {-0.25, 1e300}, 0, nullptr},
      {"", {}, 0, nullptr},  // empty: neither a row nor counted
      {" \t ", {}, 0, nullptr},
      {"1 2 3", {}, 3, nullptr},
      {"\r", {}, 1, nullptr},
  };
  std::mt19937 order(4102);
  std::string content = "t x\n";
  std::vector<std::vector<double>> rows;
  std::string warnings;
  int counted = 0;
  size_t textAfter = 0;
  std::string firstTextAfter;  // data line and column of the first
  for (int i = 0; i < 20000; ++i) {
    const Form& form = forms[order() % forms.size()];
    content += form.line + "\n";
    if (form.line.empty()) continue;
    ++counted;
    if (!form.row.empty()) {
      rows.push_back(form.row);
    } else {
      warnings += "[Warning]: Row " + std::to_string(counted) + " contains " +
                  std::to_string(form.fields) + " columns instead of 2 - skipped.\n";
    }
    if (form.textAfter != nullptr && textAfter++ == 0) {
      firstTextAfter = std::to_string(counted) + " of \"long.txt\" has text after the number in "
                       "column \"" + form.textAfter + "\"";
    }
  }
  content += "8 9";  // the last line without a line feed
  rows.push_back({8, 9});
  writeFile("long.txt", content);
  const std::string textWarning = "[Warning]: Data line " + firstTextAfter +
                                  ", which is not read (a decimal comma ends a number); " +
                                  std::to_string(textAfter) + " field(s) of the file have such text.\n";

  StdoutCapture capture;
  kOSDataTable table("long.txt");
  EXPECT_TRUE(capture.release() == warnings) << "the warnings differ";
  EXPECT_EQ(columnNames(table), (std::vector<std::string>{"t", "x"}));
  expectRows(table, rows, "long.txt");

  // Read as a layout's data file, with the one warning about text after numbers.
  StdoutCapture checked;
  kOSDataTable data("long.txt", true);
  EXPECT_EQ(checked.release(), warnings + textWarning);
  expectRows(data, rows, "long.txt read as a data file");

  // The same file read back into an existing table, which warns too.
  table.addColumn("y", true);
  StdoutCapture again;
  table.reloadFromFile("long.txt");
  EXPECT_TRUE(again.release() == warnings + textWarning) << "the warnings of the reload differ";
  for (std::vector<double>& row : rows) row.push_back(kNaN);  // y is not in the file
  expectRows(table, rows, "reloaded long.txt");
}

TEST_F(DataTableFiles, ReadingHoldsABlockOfLinesNeverTheWholeFile) {
  // A file of 4 MiB whose long fields make it four times the size of its
  // table is read, and reloaded, a block of lines at a time: no allocation
  // comes near the size of the file. Lines across the seams between blocks,
  // carriage returns, skipped lines and a last line without its line feed
  // read as each line does alone.
  if (!watchingHeap()) GTEST_SKIP() << "allocations are seen only under the sanitizers";
  const std::string zeros(28, '0');
  std::string content = "t\tvalue\r\n";
  std::vector<std::vector<double>> rows;
  std::string warnings;
  std::mt19937 order(4101);
  for (int line = 1; content.size() < (size_t(4) << 20); ++line) {
    if (order() % 500 == 0) {
      content += "1 2 3\r\n";
      warnings += "[Warning]: Row " + std::to_string(line) + " contains 3 columns instead of 2 - skipped.\n";
      continue;
    }
    const int value = static_cast<int>(order() % 1000);
    content += std::to_string(line) + "." + zeros + (line % 2 ? "\t" : "  ") + std::to_string(value) +
               ".5" + zeros + "\r\n";
    rows.push_back({double(line), value + 0.5});
  }
  content += "-1 -2.5";
  rows.push_back({-1, -2.5});
  writeFile("long_fields.txt", content);

  resetLargestHeapAllocation();
  StdoutCapture capture;
  kOSDataTable table("long_fields.txt");
  EXPECT_TRUE(capture.release() == warnings) << "the warnings differ";
  EXPECT_LT(largestHeapAllocation(), content.size() / 4);
  expectRows(table, rows, "long_fields.txt");

  resetLargestHeapAllocation();
  StdoutCapture again;
  table.reloadFromFile("long_fields.txt");
  EXPECT_TRUE(again.release() == warnings) << "the warnings of the reload differ";
  EXPECT_LT(largestHeapAllocation(), content.size() / 4);
  expectRows(table, rows, "reloaded long_fields.txt");
}

TEST_F(DataTableFiles, DataLinesKeepToTheLineLimit) {
  // A data line of the longest length a line may have is read like any
  // other; one byte more refuses the file whole, as a file that cannot be
  // read. (A reload refuses it the same way: EndlessInputTest.)
  const size_t limit = kOSLineReader::kMaxLineLength;
  const std::string longest = std::string(limit - 3, ' ') + "1 2";
  writeFile("longest.txt", "t x\n" + longest + "\n3 4");
  writeFile("too_long.txt", "t x\n3 4\n " + longest + "\n5 6\n");

  StdoutCapture capture;
  kOSDataTable table("longest.txt");
  EXPECT_EQ(capture.release(), "");
  expectRows(table, {{1, 2}, {3, 4}}, "longest.txt");

  StdoutCapture refused;
  kOSDataTable tooLong("too_long.txt");
  EXPECT_EQ(refused.release(), "[Error]: failed to open data file \"too_long.txt\".\n");
  EXPECT_TRUE(tooLong.getAllIndexes().empty());
  EXPECT_EQ(tooLong.numRows(), 0);
}

TEST_F(DataTableFiles, WritesValuesWithNineSignificantDigits) {
  writeFile("in.txt", "v\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
  kOSDataTable table("in.txt");
  *table.vectorForColumn("v") = {0.1, 1.0 / 3.0, 1e-5, 123456789.0, 1234567890.0, -0.0, kNaN,
                                 kInf, -kInf, 2.5e-300};
  table.writeToFile("out.txt");
  EXPECT_EQ(readFile("out.txt"),
            "v\n0.1\n0.333333333\n1e-05\n123456789\n1.23456789e+09\n-0\nNaN\ninf\n-inf\n"
            "2.5e-300\n");
}

TEST_F(DataTableFiles, LargeTablesAreWrittenAsPrintfWritesThem) {
  // Many blocks of text, values of every magnitude and NaN: both writers give
  // byte for byte the file that printing every value with "%0.9lg" gives.
  const size_t rows = 20000;
  std::string input = "t a long_name_of_a_column\n";
  for (size_t r = 0; r < rows; ++r) input += "0 0 0\n";
  writeFile("in.txt", input);
  kOSDataTable table("in.txt");
  table.setTField("t");
  std::mt19937_64 bits(308);
  std::vector<std::vector<double>> columns(3, std::vector<double>(rows));
  for (size_t r = 0; r < rows; ++r) {
    columns[0][r] = 0.05 * static_cast<double>(r);
    const std::uint64_t pattern = bits();
    std::memcpy(&columns[1][r], &pattern, sizeof(double));
    columns[2][r] = (r % 7 == 3) ? kNaN : 100.0 * std::exp(-1e-3 * static_cast<double>(r));
  }
  const char* const names[] = {"t", "a", "long_name_of_a_column"};
  for (int k = 0; k < 3; ++k) *table.vectorForColumn(names[k]) = columns[static_cast<size_t>(k)];

  char text[128];
  std::string tableText = "t\ta\tlong_name_of_a_column\n";
  for (size_t r = 0; r < rows; ++r) {
    for (int k = 0; k < 3; ++k) {
      const double v = columns[static_cast<size_t>(k)][r];
      std::snprintf(text, sizeof text, "%0.9lg", v);
      tableText += (k > 0 ? "\t" : "") + (std::isnan(v) ? std::string("NaN") : std::string(text));
    }
    tableText += "\n";
  }
  std::string vestraText;
  for (int k = 1; k < 3; ++k) {
    for (size_t r = 0; r < rows; ++r) {
      const double v = columns[static_cast<size_t>(k)][r];
      if (std::isnan(v)) continue;
      std::snprintf(text, sizeof text, "%s_%d\t%0.9lg\n", names[k], static_cast<int>(r), v);
      vestraText += text;
    }
  }

  StdoutCapture capture;
  table.writeToFile("table.txt");
  table.saveVESTRAFormatToFile("vestra.txt");
  EXPECT_EQ(capture.release(), "");
  EXPECT_TRUE(readFile("table.txt") == tableText) << "the table differs";
  EXPECT_TRUE(readFile("vestra.txt") == vestraText) << "the VESTRA file differs";
  std::vector<std::string> labelled;
  for (size_t r = 0; r < rows; ++r) {
    if (std::isnan(columns[1][r])) continue;
    std::snprintf(text, sizeof text, "m_%d\t%0.9lg", static_cast<int>(r), columns[1][r]);
    labelled.push_back(text);
  }
  EXPECT_TRUE(table.VESTRAdata("a", "m") == labelled) << "the labelled lines differ";
}

TEST_F(DataTableFiles, WritesTheCurrentRowsPortsAndKeepsTheCursor) {
  writeFile("in.txt", "t a\n0 1\n1 2\n");
  kOSDataTable table("in.txt");
  table.setRow(1);
  *table.portForColumn("a") = 7.25;
  StdoutCapture capture;
  table.writeToFile("out.txt");
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(readFile("out.txt"), "t\ta\n0\t1\n1\t7.25\n");
  EXPECT_EQ(table.pos(), 1);
  EXPECT_EQ(*table.portForColumn("a"), 7.25);
}

TEST_F(DataTableFiles, WritesListedColumnsAndEmptyShapes) {
  writeFile("in.txt", "t a b\n0 1 2\n3 4 5\n");
  kOSDataTable table("in.txt");
  table.writeToFile("some.txt", {2, 0, 2});
  EXPECT_EQ(readFile("some.txt"), "b\tt\tb\n2\t0\t2\n5\t3\t5\n");
  table.writeToFile("none.txt", {});
  EXPECT_EQ(readFile("none.txt"), "\n\n\n");

  writeFile("header.txt", "x y\n");
  kOSDataTable rowless("header.txt");
  rowless.writeToFile("rowless.txt");
  EXPECT_EQ(readFile("rowless.txt"), "x\ty\n");
}

TEST_F(DataTableFiles, WritesNamelessColumnsAndNamesWithBlanksUnchanged) {
  writeFile("in.txt", "t a\n1 2\n");
  kOSDataTable table("in.txt");
  table.addColumn("a", false);  // the old column a loses its name
  table.addColumn("a base", true);
  table.writeToFile("out.txt");
  EXPECT_EQ(readFile("out.txt"), "t\t\ta\ta base\n1\t2\t0\t0\n");
}

TEST_F(DataTableFiles, WriteFailuresAreReported) {
  writeFile("in.txt", "t a\n0 1\n");
  kOSDataTable table("in.txt");
  table.rewind();
  *table.portForColumn("a") = 5.0;
  {
    StdoutCapture capture;
    table.writeToFile("no/such/dir/out.txt");
    EXPECT_EQ(capture.release(), "[Error]: Failed to write data table to \"no/such/dir/out.txt\".\n");
  }
  EXPECT_EQ(table.valueForColumn("a", 0), 1.0) << "a failed open commits nothing";

  // A device that accepts the open but no bytes stands in for a full disk.
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  StdoutCapture capture;
  table.writeToFile("/dev/full");
  EXPECT_EQ(capture.release(), "[Error]: Failed to write data table to \"/dev/full\".\n");
}

// ---- Reloading --------------------------------------------------------------------------

// The round trip of the exchange with an external script: the names the system
// makes itself (with blanks, empty) come back to their own columns.
TEST_F(DataTableFiles, WrittenTableReloadsIntoTheSameColumns) {
  writeFile("in.txt", "t\n0\n1\n2\n3\n");
  kOSDataTable table("in.txt");
  table.setTField("t");
  const std::vector<std::string> names = {"a b", "", " x"};
  const std::vector<std::vector<double>> values = {
      {1.0 / 3.0, -2.5e10, kNaN, 123456.789012345},
      {M_PI, 1e-300, -0.0, 42.0},
      {kInf, 6.02214076e23, 1.0 - 1e-12, -7.0 / 9.0},
  };
  std::vector<double*> ports;
  for (size_t k = 0; k < names.size(); ++k) {
    table.addColumn(names[k], true);
    *table.vectorForColumn(names[k]) = values[k];
    ports.push_back(table.portForColumn(names[k]));
  }
  table.writeToFile("exchange.txt");
  for (const std::string& name : names) *table.vectorForColumn(name) = {0, 0, 0, 0};

  StdoutCapture capture;
  table.reloadFromFile("exchange.txt");
  EXPECT_EQ(capture.release(), "");
  ASSERT_EQ(table.numRows(), 4);
  EXPECT_EQ(columnNames(table), (std::vector<std::string>{"t", "a b", "", " x"}));
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(table.portForColumn(names[k]), ports[k]);
    for (size_t r = 0; r < 4; ++r) {
      // Nine significant digits: exactly the number the written text stands for.
      char text[64];
      std::snprintf(text, sizeof text, "%0.9lg", values[k][r]);
      const double expected = std::isnan(values[k][r]) ? kNaN : std::strtod(text, nullptr);
      EXPECT_TRUE(sameValue((*table.vectorForColumn(names[k]))[r], expected))
          << "column \"" << names[k] << "\" row " << r;
    }
  }
}

struct ReloadCase {
  const char* what;
  const char* file;
  std::vector<std::vector<double>> rows;  // in the table's column order t, a, b
  const char* output;
};

const ReloadCase kReloadCases[] = {
    {"header in another order", "b t a\n3 1 2\n6 4 5\n", {{1, 2, 3}, {4, 5, 6}}, ""},
    {"header only", "t a b\n", {}, ""},
    {"empty file", "", {}, ""},
    {"rows with other field counts are skipped and counted",
     "t a b\n\n1 2\n4 5 6\n   \n7 8 9 10\n",
     {{4, 5, 6}},
     "[Warning]: Row 1 contains 2 columns instead of 3 - skipped.\n"
     "[Warning]: Row 3 contains 0 columns instead of 3 - skipped.\n"
     "[Warning]: Row 4 contains 4 columns instead of 3 - skipped.\n"},
    // Names that fit no column drop their fields, with a warning; a column
    // not named is NaN.
    {"unknown and missing names", "a zz t\n2 9 1\n5 9 4\n", {{1, 2, kNaN}, {4, 5, kNaN}},
     "[Warning]: Column \"zz\" of \"reload.txt\" names no column of the data table; its values "
     "are not read.\n"},
    {"a name given twice fills its column once", "t a a b\n1 2 8 3\n", {{1, 2, 3}}, ""},
    {"more names than fields", "t a b c\n1 2 3\n", {},
     "[Warning]: Column \"c\" of \"reload.txt\" names no column of the data table; its values "
     "are not read.\n"
     "[Warning]: Row 1 contains 3 columns instead of 4 - skipped.\n"},
    // A tab-separated header is split at tabs alone; its carriage return goes.
    {"tab-separated header with CRLF", "b\tt\ta\r\n3\t1\t2\r\n", {{1, 2, 3}}, ""},
    {"blank-separated header with CRLF", "t a b\r\n1 2 3\r\n", {{1, 2, 3}}, ""},
    // What scripts write: names padded to align their columns, lines that
    // end in a tab. They read as the well-formed file they are.
    {"names padded before the tab", "t \ta \tb\n0\t10\t0\n1\t20\t2\n2\t30\t4\n",
     {{0, 10, 0}, {1, 20, 2}, {2, 30, 4}}, ""},
    {"names padded on both sides", " t\t  a \t b \r\n0\t10\t0\r\n1\t20\t2\r\n",
     {{0, 10, 0}, {1, 20, 2}}, ""},
    {"header and rows ending in a tab", "t\ta\tb\t\n0\t10\t0\t\n1\t20\t2\t\n2\t30\t4\t\n",
     {{0, 10, 0}, {1, 20, 2}, {2, 30, 4}}, ""},
    {"the header alone ending in a tab", "t\ta\tb\t\n0\t10\t0\n1\t20\t2\n", {{0, 10, 0}, {1, 20, 2}},
     ""},
    {"a header ending in a tab and CRLF", "b\tt\ta\t\r\n3\t1\t2\r\n", {{1, 2, 3}}, ""},
    // Its rows then end in a tab and a carriage return too: the carriage
    // return alone after the last field ends the line and is no field.
    {"CRLF lines ending in a tab", "b\tt\ta\t\r\n3\t1\t2\t\r\n6\t4\t5 \r\n",
     {{1, 2, 3}, {4, 5, 6}}, ""},
    {"a padded name that still names no column", "t\t a\t zz \n1\t2\t3\n", {{1, 2, kNaN}},
     "[Warning]: Column \"zz\" of \"reload.txt\" names no column of the data table; its values "
     "are not read.\n"},
    // Text after a number is not read, with a warning; trailing white space
    // and every form strtod reads whole are no such text.
    {"decimal commas", "t a b\n0 1,5 2,5\n1 2 3\n2 3 4,25\n", {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}},
     "[Warning]: Data line 1 of \"reload.txt\" has text after the number in column \"a\", which is "
     "not read (a decimal comma ends a number); 3 field(s) of the file have such text.\n"},
    {"numbers read whole", "t\ta\tb\r\n0x10\t1e-3\tinf\r\nnan\t-INFINITY\t7\f\r\n",
     {{16, 1e-3, kInf}, {kNaN, -kInf, 7}}, ""},
};

TEST_F(DataTableFiles, ReloadMatchesFieldsToColumnsByHeaderName) {
  for (const ReloadCase& c : kReloadCases) {
    writeFile("in.txt", "t a b\n0 0 0\n0 0 0\n0 0 0\n");
    kOSDataTable table("in.txt");
    table.setTField("t");
    writeFile("reload.txt", c.file);
    StdoutCapture capture;
    table.reloadFromFile("reload.txt");
    EXPECT_EQ(capture.release(), c.output) << c.what;
    EXPECT_EQ(columnNames(table), (std::vector<std::string>{"t", "a", "b"})) << c.what;
    EXPECT_EQ(table.timeColumn(), "t");
    expectRows(table, c.rows, c.what);
  }
}

// A layout whose last column has the empty name writes a header that ends
// in a tab itself: that name is the column's, not a tab at the line's end.
TEST_F(DataTableFiles, HeaderEndingInATabKeepsAnEmptyLastColumn) {
  writeFile("in.txt", "t a\n0 1\n1 2\n");
  kOSDataTable table("in.txt");
  table.addColumn("", true);
  *table.vectorForColumn("") = {7, 8};
  table.writeToFile("exchange.txt");
  ASSERT_EQ(readFile("exchange.txt"), "t\ta\t\n0\t1\t7\n1\t2\t8\n");
  *table.vectorForColumn("") = {0, 0};
  StdoutCapture capture;
  table.reloadFromFile("exchange.txt");
  EXPECT_EQ(capture.release(), "");
  expectRows(table, {{0, 1, 7}, {1, 2, 8}}, "exchange.txt");
}

// A script's table is read back at every run: its warnings come once per
// file, until they are cleared (as every command starts), whatever other
// files are read in between.
TEST_F(DataTableFiles, ReloadWarnsOncePerFileUntilCleared) {
  writeFile("in.txt", "t a b\n0 0 0\n");
  kOSDataTable table("in.txt");
  writeFile("odd.txt", "t\ta\tzz\n0\t1,5\t2\n");
  writeFile("other.txt", "t a zz\n0 1 2\n");
  writeFile("fine.txt", "t a b\n0 1 2\n");
  const std::string odd =
      "[Warning]: Column \"zz\" of \"odd.txt\" names no column of the data table; its values are "
      "not read.\n"
      "[Warning]: Data line 1 of \"odd.txt\" has text after the number in column \"a\", which is not "
      "read (a decimal comma ends a number); 1 field(s) of the file have such text.\n";
  const std::string other =
      "[Warning]: Column \"zz\" of \"other.txt\" names no column of the data table; its values "
      "are not read.\n";
  const std::pair<const char*, std::string> steps[] = {
      {"odd.txt", odd},   {"odd.txt", ""},   {"fine.txt", ""},  {"other.txt", other},
      {"odd.txt", ""},    {"other.txt", ""}, {nullptr, ""},     {"odd.txt", odd},
      {"other.txt", other}, {"odd.txt", ""},
  };
  for (const auto& step : steps) {
    if (step.first == nullptr) {
      table.clearReloadWarnings();
      continue;
    }
    SCOPED_TRACE(step.first);
    StdoutCapture capture;
    table.reloadFromFile(step.first);
    EXPECT_EQ(capture.release(), step.second);
    EXPECT_EQ(table.numRows(), 1);
  }
}

// A layout's data file warns of text after numbers where it is read; a
// sample file, whose acceptance rate reads "9%", is read without a word.
TEST_F(DataTableFiles, DataFileWarnsOfTextAfterNumbers) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::vector<double>> rows;
    const char* output;  // of the data file
  };
  const Case cases[] = {
      {"decimal commas", "t x y\n0 1,5 2\n1 1,5 2,5\n",
       {{0, 1, 2}, {1, 1, 2}},
       "[Warning]: Data line 1 of \"data.txt\" has text after the number in column \"x\", which is "
       "not read (a decimal comma ends a number); 3 field(s) of the file have such text.\n"},
      {"a skipped line is not looked into", "t x\n0 1\n1,5\n2 3\n", {{0, 1}, {2, 3}},
       "[Warning]: Row 2 contains 1 columns instead of 2 - skipped.\n"},
      {"CRLF lines", "t x\r\n0 1\r\n1 2\r\n", {{0, 1}, {1, 2}}, ""},
      {"hexadecimal, exponent, infinity, not a number", "a b c d e\n0x10 1e-3 inf nan -Infinity\n",
       {{16, 1e-3, kInf, kNaN, -kInf}}, ""},
      {"text without a number is no number", "t x\n0 abc\n", {{0, kNaN}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("data.txt", c.file);
    StdoutCapture capture;
    kOSDataTable data("data.txt", true);
    EXPECT_EQ(capture.release(), c.output);
    expectRows(data, c.rows, c.what);
  }
  writeFile("sample.txt", "step\tk\tacception\n0\t1.5\t9%\n1\t1.25\t10%\n");
  StdoutCapture capture;
  kOSDataTable sample("sample.txt");
  EXPECT_EQ(capture.release(), "");
  expectRows(sample, {{0, 1.5, 9}, {1, 1.25, 10}}, "sample.txt");
}

TEST_F(DataTableFiles, ReloadLeavesThePortsAndCommitsNothing) {
  writeFile("in.txt", "t a\n0 10\n1 11\n");
  kOSDataTable table("in.txt");
  double* a = table.portForColumn("a");
  table.setRow(1);
  *a = 99.0;
  writeFile("reload.txt", "t a\n5 50\n6 60\n7 70\n");
  table.reloadFromFile("reload.txt");
  EXPECT_EQ(table.pos(), -1);
  EXPECT_EQ(table.numRows(), 3);
  EXPECT_EQ(*a, 99.0);
  EXPECT_EQ(*table.portForColumn("t"), 1.0);
  // Stepping again does not stow the old port values anywhere.
  EXPECT_EQ(table.stepRow(), -1);
  EXPECT_EQ(*a, 99.0);
  table.rewind();
  EXPECT_EQ(*a, 50.0);
  EXPECT_EQ(*table.vectorForColumn("a"), (std::vector<double>{50, 60, 70}));
}

TEST_F(DataTableFiles, ReloadOfAnUnreadableFileChangesNothing) {
  writeFile("in.txt", "t a\n0 10\n1 11\n");
  kOSDataTable table("in.txt");
  table.setRow(1);
  *table.portForColumn("a") = 3.0;
  StdoutCapture capture;
  table.reloadFromFile("gone.txt");
  EXPECT_EQ(capture.release(), "[Error]: failed to open data file \"gone.txt\".\n");
  EXPECT_EQ(table.pos(), 1);
  EXPECT_EQ(table.numRows(), 2);
  EXPECT_EQ(*table.portForColumn("a"), 3.0);
  EXPECT_EQ(*table.vectorForColumn("a"), (std::vector<double>{10, 11}));
}

// ---- VESTRA data format ---------------------------------------------------------------

TEST_F(DataTableFiles, VestraFileOfATable) {
  kOSDataTable table(fixture("vestra_table.txt"));
  table.setTField("time");
  StdoutCapture capture;
  table.saveVESTRAFormatToFile("vestra.txt");
  EXPECT_EQ(capture.release(), "");
  std::string expected = readFile(fixture("vestra_expected.txt"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(readFile("vestra.txt"), expected);

  table.saveVESTRAFormatToFile("by_names.txt",
                               std::vector<std::string>{"c", "nothing", "time", "b", "c"});
  EXPECT_EQ(readFile("by_names.txt"), "c_0\t7\nb_1\t2\nb_2\t3\nc_0\t7\n");
  table.saveVESTRAFormatToFile("by_indexes.txt", std::vector<int>{0, 3});
  EXPECT_EQ(readFile("by_indexes.txt"), "c_0\t7\n");
}

TEST_F(DataTableFiles, VestraWriterCommitsTheCurrentRowButVestraDataDoesNot) {
  kOSDataTable table(fixture("vestra_table.txt"));
  table.setTField("time");
  table.setRow(1);
  *table.portForColumn("c") = 0.5;
  EXPECT_EQ(table.VESTRAdata("c", ""), (std::vector<std::string>{"c_0\t7"}));
  table.saveVESTRAFormatToFile("vestra.txt", std::vector<std::string>{"c"});
  EXPECT_EQ(readFile("vestra.txt"), "c_0\t7\nc_1\t0.5\n");
  EXPECT_EQ(table.pos(), 1);
}

TEST_F(DataTableFiles, VestraDataCodesWithTheLabel) {
  kOSDataTable table(fixture("vestra_table.txt"));
  table.setTField("time");
  EXPECT_EQ(table.VESTRAdata("b", "modelled"),
            (std::vector<std::string>{"modelled_1\t2", "modelled_2\t3"}));
  EXPECT_EQ(table.VESTRAdata("a", ""),
            (std::vector<std::string>{"a_0\t1.5", "a_1\t0.1", "a_2\t1e-05"}));
  EXPECT_TRUE(table.VESTRAdata("time", "").empty());
  EXPECT_TRUE(table.VESTRAdata("nothing", "a").empty());
  // A long series name is kept whole.
  const std::string longName(300, 'y');
  EXPECT_EQ(table.VESTRAdata("c", longName), (std::vector<std::string>{longName + "_0\t7"}));
}

TEST_F(DataTableFiles, VestraFailures) {
  kOSDataTable table(fixture("vestra_table.txt"));
  {
    // Without a time column nothing is written, not even an existing file touched.
    writeFile("kept.txt", "old\n");
    StdoutCapture capture;
    table.saveVESTRAFormatToFile("kept.txt");
    table.saveVESTRAFormatToFile("new.txt");
    EXPECT_EQ(capture.release(),
              "[Error]: Cannot export into VESTRA format without a previously specified time "
              "field.\n"
              "[Error]: Cannot export into VESTRA format without a previously specified time "
              "field.\n");
    EXPECT_EQ(readFile("kept.txt"), "old\n");
    EXPECT_FALSE(fileExists("new.txt"));
  }
  table.setTField("time");
  StdoutCapture capture;
  table.saveVESTRAFormatToFile("no/dir/v.txt");
  if (fileExists("/dev/full")) table.saveVESTRAFormatToFile("/dev/full");
  std::string expected = "[Error]: Failed to write data table to \"no/dir/v.txt\".\n";
  if (fileExists("/dev/full")) expected += "[Error]: Failed to write data table to \"/dev/full\".\n";
  EXPECT_EQ(capture.release(), expected);

  // The time column alone gives an empty file.
  writeFile("time_only.txt", "time\n1\n2\n");
  kOSDataTable timeOnly("time_only.txt");
  timeOnly.setTField(0);
  timeOnly.saveVESTRAFormatToFile("empty.txt");
  EXPECT_TRUE(fileExists("empty.txt"));
  EXPECT_EQ(readFile("empty.txt"), "");
}

}  // namespace
