// What both sensitivity analyses leave behind: the parameter values and the
// target column of the unperturbed run, in place, and exactly the columns
// the table had; also when the report cannot be written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SensitivityFixture.h"
#include "data/kOSDataTable.h"
#include "kernel/kOSParameterManager.h"

namespace {

class SensitivityState : public SensitivityTest {
protected:
  // The base layout with a measured column compared with Pw, so that a
  // comparison holds the target's port.
  void loadCompared() {
    Layout l;
    l.dataColumns = {"Pw_obs"};
    l.sections =
        "  <evaluation method=\"Normal\">\n"
        "    <compare modelled=\"Pw\" measured=\"Pw_obs\"><settings><sigma>2</sigma>"
        "</settings></compare>\n"
        "  </evaluation>\n";
    load(l);
    ASSERT_EQ(layout->validity(), 2) << loadOutput;
  }

  double score() {
    StdoutCapture quiet;
    return layout->evaluate();
  }
  // The table as it stands, through the result file.
  std::string table(const std::string& file) {
    StdoutCapture quiet;
    layout->saveResults(file);
    return readFile(file);
  }
  std::string runTable(const std::string& file) {
    {
      StdoutCapture quiet;
      layout->run();
    }
    return table(file);
  }

  struct Analysis {
    const char* name;
    std::function<void(SensitivityState&, const std::string& report)> call;
  };
  static std::vector<Analysis> analyses() {
    return {
        {"SENS_LOC", [](SensitivityState& t, const std::string& r) { t.local(0.1, "Pw", r); }},
        {"SENS_REG",
         [](SensitivityState& t, const std::string& r) { t.regional(0.2, "Pw", r, 20); }},
    };
  }
};

TEST_F(SensitivityState, TheUnperturbedRunIsBackAfterwards) {
  kOSRegionalSensitivity::fixSeed(30);
  loadCompared();
  const std::vector<double> values = layout->parameters()->plainValues();
  const double before = score();
  const std::string unperturbed = runTable("a.txt");
  ASSERT_EQ(unperturbed.substr(0, unperturbed.find('\n')), "time\tPw\tPw_obs");
  for (const Analysis& a : analyses()) {
    SCOPED_TRACE(a.name);
    a.call(*this, "r.txt");
    ASSERT_TRUE(fileExists("r.txt"));
    // The target holds the unperturbed run in place, the other columns are
    // data: the table is the one the run left, without temporary columns.
    EXPECT_EQ(table("b.txt"), unperturbed);
    EXPECT_EQ(layout->parameters()->plainValues(), values);
    // The links and the comparison still reach the target.
    EXPECT_EQ(runTable("c.txt"), unperturbed);
    EXPECT_EQ(score(), before);
  }
}

TEST_F(SensitivityState, AReportThatCannotBeWrittenLeavesTheSameState) {
  kOSRegionalSensitivity::fixSeed(30);
  loadCompared();
  const std::string data = readFile("data.txt");
  const std::vector<double> values = layout->parameters()->plainValues();
  const std::string unperturbed = runTable("a.txt");
  const std::pair<std::string, std::string> reports[] = {
      {"data.txt", "[Error]: \"data.txt\" is an input file and is not overwritten.\n"},
      {"./layout.xml", "[Error]: \"./layout.xml\" is an input file and is not overwritten.\n"},
      {"nodir/r.txt", "[Error]: Failed to create nodir/r.txt.\n"},
      // A device is written directly; the disk is full.
      {"/dev/full", "[Error]: Failed to write \"/dev/full\".\n"},
  };
  for (const Analysis& a : analyses()) {
    for (const auto& report : reports) {
      SCOPED_TRACE(std::string(a.name) + " " + report.first);
      a.call(*this, report.first);
      // The message comes where the report would have been written: last.
      ASSERT_GE(printed.size(), report.second.size());
      EXPECT_EQ(printed.substr(printed.size() - report.second.size()), report.second);
      EXPECT_EQ(readFile("data.txt"), data);
      EXPECT_EQ(table("b.txt"), unperturbed);
      EXPECT_EQ(layout->parameters()->plainValues(), values);
    }
  }
  EXPECT_FALSE(fileExists("nodir"));
}

}  // namespace
