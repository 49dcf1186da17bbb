// Result and parameter files of a layout: the tab-separated result table and
// the VESTRA result file read back by a small reader of the test's own, and
// parameter sets saved and loaded in colon and tab form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "kernel/kOSParameterManager.h"

namespace {

// A tab-separated table as a reader outside the system sees it: the header
// names and, per column, the numbers below it ("NaN" read as NaN).
struct ReadTable {
  std::vector<std::string> header;
  std::map<std::string, std::vector<double>> columns;
  bool wellFormed = true;
};

std::vector<std::string> splitAtTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool parseNumber(const std::string& text, double* value) {
  if (text == "NaN") {
    *value = NAN;
    return true;
  }
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

ReadTable readTable(const std::string& text) {
  ReadTable table;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line)) {
    table.wellFormed = false;
    return table;
  }
  table.header = splitAtTabs(line);
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = splitAtTabs(line);
    if (fields.size() != table.header.size()) table.wellFormed = false;
    for (size_t k = 0; k < fields.size() && k < table.header.size(); ++k) {
      double value = 0.0;
      if (!parseNumber(fields[k], &value)) table.wellFormed = false;
      table.columns[table.header[k]].push_back(value);
    }
  }
  return table;
}

// VESTRA lines "<series>_<row>\t<value>" in file order.
std::vector<std::pair<std::string, double>> readVestra(const std::string& text, bool* wellFormed) {
  std::vector<std::pair<std::string, double>> lines;
  std::istringstream stream(text);
  std::string line;
  *wellFormed = true;
  while (std::getline(stream, line)) {
    const std::vector<std::string> fields = splitAtTabs(line);
    double value = 0.0;
    if (fields.size() != 2 || !parseNumber(fields[1], &value)) {
      *wellFormed = false;
      continue;
    }
    lines.emplace_back(fields[0], value);
  }
  return lines;
}

// An integrator y' = u over the table; y and a copy column z are added, and
// the export attribute marks the columns for the VESTRA result file.
std::string integratorLayout(const std::string& columns) {
  return
      "  <model type=\"integrator\" id=\"i\"/>\n"
      "  <data src=\"data.txt\" timecol=\"t\">" + columns + "</data>\n"
      "  <parameters><parameter name=\"area\" value=\"1\"/>"
      "<parameter name=\"area\" domain=\"lake\" value=\"2.5\"/></parameters>\n"
      "  <connection sourcedata=\"u\" destobj=\"i\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"i\" sourceport=\"y\" destdata=\"y\"/>\n"
      "  <initials><initial variable=\"y\" value=\"0\"/></initials>\n";
}

class ResultFileTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    installPlugins({"integrator"});
    // w has a missing number at row 1, which nothing reads: "NaN" in the
    // result table, no line in the VESTRA file.
    writeFile("data.txt", "t u w\n0 1 5\n0.5 2 x\n2 0.25 7\n");
  }

  void runLayout() {
    StdoutCapture capture;
    layout->run();
    EXPECT_EQ(capture.release(), "Diagnosing models...\nPassed\n");
  }
};

}  // namespace

TEST_F(ResultFileTest, ResultTableHoldsEveryColumnWithTheSimulatedValues) {
  loadBody(integratorLayout("<column>y</column>"));
  runLayout();
  {
    StdoutCapture capture;
    layout->saveResults("result.txt");
    EXPECT_EQ(capture.release(), "");
  }
  const ReadTable table = readTable(readFile("result.txt"));
  ASSERT_TRUE(table.wellFormed) << readFile("result.txt");
  EXPECT_EQ(table.header, (std::vector<std::string>{"t", "u", "w", "y"}));
  EXPECT_EQ(table.columns.at("t"), (std::vector<double>{0.0, 0.5, 2.0}));
  EXPECT_EQ(table.columns.at("u"), (std::vector<double>{1.0, 2.0, 0.25}));
  const std::vector<double>& w = table.columns.at("w");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], 5.0);
  EXPECT_TRUE(std::isnan(w[1]));
  EXPECT_EQ(w[2], 7.0);
  // y' = u with u held at the value of the row stepped to: 0.5 * 2, then
  // 1 + 1.5 * 0.25; row 0 as added (0).
  const std::vector<double>& y = table.columns.at("y");
  ASSERT_EQ(y.size(), 3u);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_NEAR(y[1], 1.0, 1e-8);
  EXPECT_NEAR(y[2], 1.375, 1e-8);
}

TEST_F(ResultFileTest, VestraResultHoldsExactlyTheExportedColumns) {
  loadBody(integratorLayout("<column export=\"1\">y</column><column>z</column>"));
  runLayout();
  layout->saveResultsVESTRA("vestra.txt");
  bool wellFormed = false;
  auto lines = readVestra(readFile("vestra.txt"), &wellFormed);
  ASSERT_TRUE(wellFormed) << readFile("vestra.txt");
  ASSERT_EQ(lines.size(), 3u);
  const char* codes[] = {"y_0", "y_1", "y_2"};
  const double values[] = {0.0, 1.0, 1.375};
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(lines[r].first, codes[r]);
    EXPECT_NEAR(lines[r].second, values[r], 1e-8);
  }

  // Without exported columns: every column but the time column, NaN rows
  // left out.
  loadBody(integratorLayout("<column>y</column>"));
  runLayout();
  layout->saveResultsVESTRA("vestra.txt");
  lines = readVestra(readFile("vestra.txt"), &wellFormed);
  ASSERT_TRUE(wellFormed);
  std::vector<std::string> written;
  for (const auto& line : lines) written.push_back(line.first);
  EXPECT_EQ(written, (std::vector<std::string>{"u_0", "u_1", "u_2", "w_0", "w_2", "y_0", "y_1", "y_2"}));
}

TEST_F(ResultFileTest, ParametersSavedAndLoadedInBothForms) {
  loadBody(integratorLayout("<column>y</column>"));
  kOSParameterManager* store = layout->parameters();
  ASSERT_NE(store, nullptr);

  layout->saveParameters("colon.txt", false);
  layout->saveParameters("tab.txt", true);
  // Keys with an id sort before the plain names.
  EXPECT_EQ(readFile("colon.txt"), "area[lake]: 2.5\narea: 1\n");
  EXPECT_EQ(readFile("tab.txt"), "area[lake]\t2.5\narea\t1\n");

  // Colon form merges into the store.
  writeFile("merge.txt", "area: 4\nextra: 9 # new\n");
  layout->loadParameters("merge.txt", false);
  EXPECT_EQ(store->valueForParam("area"), 4.0);
  EXPECT_EQ(store->valueForParam("area", "lake"), 2.5);
  EXPECT_EQ(store->namesForPlainValues(), (std::vector<std::string>{"area", "area[lake]", "extra"}));

  // Tab form replaces the store's parameters.
  layout->loadParameters("tab.txt", true);
  EXPECT_EQ(store->namesForPlainValues(), (std::vector<std::string>{"area[lake]", "area"}));
  EXPECT_EQ(store->plainValues(), (std::vector<double>{2.5, 1.0}));

  // A file that cannot be read changes nothing; the store reports it.
  StdoutCapture capture;
  layout->loadParameters("missing.txt", false);
  layout->loadParameters("missing.txt", true);
  EXPECT_EQ(store->plainValues(), (std::vector<double>{2.5, 1.0}));
  EXPECT_EQ(capture.release(),
            "[Error]: Failed to read parameter file \"missing.txt\".\n"
            "[Error]: Failed to read parameter file \"missing.txt\".\n");
}

TEST_F(ResultFileTest, NothingToSaveWithoutTableOrStore) {
  loadBody("");
  StdoutCapture capture;
  layout->saveResults("result.txt");
  layout->saveResultsVESTRA("vestra.txt");
  layout->saveParameters("pars.txt", false);
  layout->loadParameters("data.txt", true);
  EXPECT_EQ(capture.release(),
            "[Warning]: No data to save.\n"
            "[Warning]: No data to save.\n"
            "[Warning]: No parameters to save.\n");
  EXPECT_FALSE(fileExists("result.txt"));
  EXPECT_FALSE(fileExists("vestra.txt"));
  EXPECT_FALSE(fileExists("pars.txt"));
}
