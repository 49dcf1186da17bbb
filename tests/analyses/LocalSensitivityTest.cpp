// SENS_LOC on a layout loaded in this process: the report, the conversion of
// the functions (row 0 included), the refusal of temporary columns that the
// table already has, and the state the analysis leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SensitivityFixture.h"
#include "data/kOSDataTable.h"
#include "kernel/kOSParameterManager.h"

namespace {

using sensitivityfixture::kStore;

using LocalSensitivity = SensitivityTest;

// What the unperturbed run prints: the model self-test.
const char* const kSelfTest = "Diagnosing models...\nPassed\n";

// The functions are relative changes per unit of factor: Pw scales with its
// initial value (1 in every simulated row), and
// (exp(-0.3 * 1.1 * t) - exp(-0.3 * t)) / exp(-0.3 * t) / 0.1 =
// (exp(-0.03 t) - 1) / 0.1 for kwpm; dummy moves nothing. Row 0, which no run
// writes, has not changed at all. Ranks: sqrt(3/4), and the root mean square
// of kwpm's values over the four rows.
const char* const kReportS =
    "LOCAL SENSITIVITY TEST for Pw\n"
    "Paramater perturbation=10%\n"
    "\n"
    "Sensitivity ranks:\n"
    "Pw@0[m1]\t0.866025\n"
    "kwpm\t0.652913\n"
    "dummy\t0.000000\n"
    "\n"
    "Correlation matrix between sensitivity functions:\n"
    "\tPw@0[m1]\tkwpm\tdummy\n"
    "Pw@0[m1]\t1.000000\t-0.694821\t0.000000\n"
    "kwpm\t-0.694821\t1.000000\t0.000000\n"
    "dummy\t0.000000\t0.000000\t1.000000\n"
    "\n"
    "Local sensitivity functions:\n"
    "time\tPw@0[m1]\tkwpm\tdummy\n"
    "0.000000\t0.000000\t0.000000\t0.000000\n"
    "1.000000\t1.000000\t-0.295545\t0.000000\n"
    "2.000000\t1.000000\t-0.582355\t0.000000\n"
    "4.000000\t1.000000\t-1.130796\t0.000000\n";

TEST_F(LocalSensitivity, ReportOfTheDecayIsAsWrittenByHand) {
  load();
  local(0.1, "Pw", "r.txt");
  EXPECT_EQ(printed, kSelfTest);
  EXPECT_EQ(readFile("r.txt"), kReportS);
}

TEST_F(LocalSensitivity, RowZeroOfAFilteredTargetIsItsRelativeChange) {
  // The filter rewrites row 0 from the simulated rows, so there it moves
  // with the parameters like any other row (its own value would pull every
  // rank up by |y0| / sqrt(N) and every correlation towards +1).
  Layout l;
  l.addedColumns = {"Pwf"};
  l.sections =
      "  <filters>\n"
      "    <filter sourcedata=\"Pw\" destdata=\"Pwf\" function=\"average\" length=\"2\""
      " center=\"0\"/>\n"
      "  </filters>\n";
  load(l);
  local(0.1, "Pwf", "r.txt");
  const std::string report = readFile("r.txt");
  EXPECT_NE(report.find("time\tPw@0[m1]\tkwpm\tdummy\n0.000000\t0.425557\t-0.125771\t0.000000\n"),
            std::string::npos)
      << report;
}

TEST_F(LocalSensitivity, ThePerturbationIsTruncatedToWholePercent) {
  const std::pair<double, std::string> cases[] = {
      {0.1, "Paramater perturbation=10%\n"},
      // 0.29 * 100 is just below 29.
      {0.29, "Paramater perturbation=28%\n"},
      {1e-05, "Paramater perturbation=0%\n"},
      // Beyond any int the number still shows.
      {3e7, "Paramater perturbation=3000000000%\n"},
  };
  load();
  for (const auto& c : cases) {
    local(c.first, "Pw", "r.txt");
    const std::string title = "LOCAL SENSITIVITY TEST for Pw\n" + c.second;
    EXPECT_EQ(readFile("r.txt").substr(0, title.size()), title) << c.first;
  }
}

TEST_F(LocalSensitivity, TemporaryColumnsNeverTakeAColumnOfTheTable) {
  struct Case {
    double factor;
    std::vector<std::string> dataColumns;
    std::vector<std::string> addedColumns;
    std::string timeColumn;
    std::string named;  // the column the refusal names
  };
  const Case cases[] = {
      // The factor as "%g" writes it.
      {0.29, {"SENSLOC_Pw_kwpm_0.29"}, {}, "time", "SENSLOC_Pw_kwpm_0.29"},
      {1e-05, {"SENSLOC_Pw_dummy_1e-05"}, {}, "time", "SENSLOC_Pw_dummy_1e-05"},
      {0.1, {"SENSLOC_Pw_Pw@0[m1]_0.1"}, {}, "time", "SENSLOC_Pw_Pw@0[m1]_0.1"},
      // The time column too.
      {0.1, {}, {}, "SENSLOC_Pw_kwpm_0.1", "SENSLOC_Pw_kwpm_0.1"},
      {0.1, {}, {"Pw base"}, "time", "Pw base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    Layout l;
    l.dataColumns = c.dataColumns;
    l.addedColumns = c.addedColumns;
    l.timeColumn = c.timeColumn;
    load(l);
    kOSDataTable* table = layout->dataTable();
    const std::vector<double> before = *table->vectorForColumn(c.named);
    local(c.factor, "Pw", "r.txt");
    // Refused before anything ran.
    EXPECT_EQ(printed, "[Error]: Column " + c.named +
                           " already exists; sensitivity analysis not started.\n");
    EXPECT_FALSE(fileExists("r.txt"));
    ASSERT_NE(table->vectorForColumn(c.named), nullptr);
    EXPECT_EQ(*table->vectorForColumn(c.named), before);
    EXPECT_EQ(table->valueForColumn("Pw", 1), 0.0);  // nothing simulated
  }
}

TEST_F(LocalSensitivity, ALayoutThatCannotRunIsRefusedFirst) {
  writeFile("layout.xml",
            "<layout version=\"1.0\">\n"
            "  <model type=\"oecd_308_A\" id=\"m1\"/>\n"
            "</layout>\n");
  loadFile("layout.xml");
  ASSERT_EQ(layout->validity(), 0);
  local(0.1, "Pw", "r.txt");
  EXPECT_EQ(printed, "[Error]: Local sensitivity analysis failed: setup is not valid to run.\n");
  EXPECT_FALSE(fileExists("r.txt"));
}

// The report when no parameter has a function: headings, an empty matrix
// header line and the time column alone.
std::string reportWithoutFunctions(const std::string& target) {
  return "LOCAL SENSITIVITY TEST for " + target +
         "\n"
         "Paramater perturbation=10%\n"
         "\n"
         "Sensitivity ranks:\n"
         "\n"
         "Correlation matrix between sensitivity functions:\n"
         "\n"
         "\n"
         "Local sensitivity functions:\n"
         "time\n"
         "0.000000\n"
         "1.000000\n"
         "2.000000\n"
         "4.000000\n";
}

// A target that is no column (a misspelt name) is refused before anything
// runs, and named before a temporary column that exists: a report of an
// earlier analysis under that name stays as it was.
TEST_F(LocalSensitivity, AMissingTargetIsRefusedBeforeAnyRun) {
  const std::vector<std::string> added[] = {{}, {"nosuch base"}};
  for (const std::vector<std::string>& addedColumns : added) {
    SCOPED_TRACE(addedColumns.size());
    Layout l;
    l.addedColumns = addedColumns;
    load(l);
    writeFile("r.txt", "an earlier report\n");
    local(0.1, "nosuch", "r.txt");
    EXPECT_EQ(printed,
              "[Error]: Local sensitivity analysis failed: column nosuch does not exist.\n");
    EXPECT_EQ(readFile("r.txt"), "an earlier report\n");
    // No temporary column was made, and one that existed stays.
    EXPECT_FALSE(layout->dataTable()->hasColumnWithName("SENSLOC_nosuch_kwpm_0.1"));
    EXPECT_EQ(layout->dataTable()->hasColumnWithName("nosuch base"), !addedColumns.empty());
    EXPECT_EQ(layout->dataTable()->valueForColumn("Pw", 1), 0.0);  // nothing simulated
  }
}

TEST_F(LocalSensitivity, WithoutParametersOnlyTheTimeIsTabulated) {
  Layout l;
  l.store = "";
  load(l);
  local(0.1, "Pw", "r.txt");
  EXPECT_EQ(printed, kSelfTest);
  EXPECT_EQ(readFile("r.txt"), reportWithoutFunctions("Pw"));
}

TEST_F(LocalSensitivity, ParametersListedUnderOneNameShareOneColumn) {
  // kwpm defined three times: the two cells it left are listed as
  // "< UNDEFINED >" and get one column name. That column holds the later
  // run, which moves nothing, and is converted once (twice would turn its 0
  // into (0 - b) / b / 0.1 = -10).
  Layout l;
  l.store =
      "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
      "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
      "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
      "    <parameter name=\"kwpm\" value=\"0.3\"/>\n";
  load(l);
  local(0.1, "Pw", "r.txt");
  EXPECT_EQ(printed, std::string(kSelfTest) +
                         "[Warning]: Column SENSLOC_Pw_< UNDEFINED >_0.1 will be overwritten.\n");
  const std::string report = readFile("r.txt");
  EXPECT_NE(report.find("time\tPw@0[m1]\t< UNDEFINED >\t< UNDEFINED >\tkwpm\n"
                        "0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n"
                        "1.000000\t1.000000\t0.000000\t0.000000\t-0.295545\n"),
            std::string::npos)
      << report;
  EXPECT_FALSE(layout->dataTable()->hasColumnWithName("SENSLOC_Pw_< UNDEFINED >_0.1"));
}

}  // namespace
