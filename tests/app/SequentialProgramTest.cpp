// SEQ_CAL and SEQ_INP through the real program, offline: the table file the
// command names, the temporary results beside it and the console. The
// fixtures and the window optima are those of the in-process tests
// (tests/evaluation/SequentialFixtures.h, tests/reference/sequential_calibration.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/SequentialFixtures.h"
#include "support/ProgramRun.h"
#include "support/ReferenceData.h"
#include "support/TempDirTest.h"

namespace {

using namespace sequentialfixtures;

// As in the in-process tests: the simplex's stop on score changes of 1e-7
// leaves the scores sharper than the values.
const double kValueTolerance = 1e-3;
const double kScoreTolerance = 1e-5;

const char* const kFlags = "0 0 0 1 1 0 0 2 2";

// Scored rows of the three windows of kFlags.
struct Rows {
  int first;
  int last;
};
const Rows kWindows[] = {{1, 2}, {3, 6}, {7, 8}};

class SequentialProgram : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear"});
    writeFile("data.txt", data(kFlags));
  }

  // Runs the command; checks its reply and that the temporary results are
  // the table the command saved, byte for byte.
  Table run(const std::vector<std::string>& command) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), command.begin(), command.end());
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 0);
    const std::string reply = "\nResult: " + command[0] + " completed.\n\n";
    EXPECT_EQ(result.output.compare(result.output.size() - reply.size(), reply.size(), reply), 0)
        << result.output;
    EXPECT_NE(result.output.find("Optimizing between row #2 and 6...\tNelder-Mead Simplex Optimization...\n"),
              std::string::npos)
        << result.output;
    const std::string saved = readFile(command.back());
    EXPECT_EQ(readFile("._temporary_results.txt"), saved);
    return readTable(command.back());
  }

  static void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
  }

  static std::vector<double> reference(const std::string& key, double first, double second) {
    for (const ReferenceRecord& r : readReferenceFile("sequential_calibration.txt")) {
      if (r.key() == key && r.number(1) == first && (key == "input" || r.number(2) == second)) {
        return r.numbers(key == "input" ? 2 : 3);
      }
    }
    ADD_FAILURE() << "no reference " << key << " " << first << " " << second;
    return {NAN, NAN};
  }
};

TEST_F(SequentialProgram, SeqCalSavesEachWindowsBestSigmaAndScore) {
  writeFile("layout.xml", parameterLayout());
  const Table table = run({"SEQ_CAL", "F", "out.tsv"});
  ASSERT_EQ(table.names,
            (std::vector<std::string>{"t", "F", "A", "Y", "IN", "M", "S", "sigma", "Evaluation"}));
  ASSERT_EQ(table.rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(table.at("sigma", 0), 1.0);
  EXPECT_EQ(table.at("Evaluation", 0), 0.0);
  for (const Rows& w : kWindows) {
    const std::vector<double> best = reference("sigma", w.first, w.last);
    for (int row = w.first; row <= w.last; ++row) {
      const std::string at = " row " + std::to_string(row);
      expectRelative(table.at("sigma", row), best[0], kValueTolerance, "sigma" + at);
      expectRelative(table.at("Evaluation", row), best[1], kScoreTolerance, "Evaluation" + at);
      EXPECT_EQ(table.at("M", row), table.at("A", row)) << at;
    }
  }
}

TEST_F(SequentialProgram, SeqInpSavesTheAdjustedInputColumn) {
  writeFile("layout.xml", inputLayout());
  const Table table = run({"SEQ_INP", "F", "IN", "out.tsv"});
  ASSERT_EQ(table.names, (std::vector<std::string>{"t", "F", "A", "Y", "IN", "M", "S", "Evaluation"}));
  ASSERT_EQ(table.rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(table.at("IN", 0), kInputStart);
  for (const Rows& w : kWindows) {
    const double best = reference("input", w.last - w.first + 1, 0)[0];
    for (int row = w.first; row <= w.last; ++row) {
      const std::string at = " row " + std::to_string(row);
      expectRelative(table.at("IN", row), kY[row], kValueTolerance, "IN" + at);
      expectRelative(table.at("Evaluation", row), best, kScoreTolerance, "Evaluation" + at);
    }
  }
}

// A prior name that the layout does not define: the inputs are adjusted
// without a prior, as without the name, after one warning that names it.
TEST_F(SequentialProgram, SeqInpWithAnUnknownPriorWarnsAndRunsWithoutOne) {
  writeFile("layout.xml", inputLayout());
  const std::string warning =
      "[Warning]: No distribution is named \"nosuch\": the inputs are adjusted without a prior.\n";
  const ProgramResult without = runLayoutrunner({"layout.xml", "SEQ_INP", "F", "IN", "without.tsv"});
  EXPECT_EQ(without.output.find(warning), std::string::npos) << without.output;
  const ProgramResult unknown =
      runLayoutrunner({"layout.xml", "SEQ_INP", "F", "IN", "unknown.tsv", "nosuch"});
  EXPECT_EQ(unknown.status, 0);
  const size_t at = unknown.output.find(warning);
  EXPECT_NE(at, std::string::npos) << unknown.output;
  EXPECT_EQ(unknown.output.find(warning, at + 1), std::string::npos) << unknown.output;
  // Before the procedure starts; the command completes as it does without the name.
  EXPECT_LT(at, unknown.output.find("*** Sequential input adjustment procedure ***"));
  EXPECT_NE(unknown.output.find("\nResult: SEQ_INP completed.\n"), std::string::npos);
  EXPECT_FALSE(readFile("without.tsv").empty());
  EXPECT_EQ(readFile("unknown.tsv"), readFile("without.tsv"));
}

// A parameter stored over the measurements would make the windows fit its
// own values, one over the flags would merge the windows, and one named
// Evaluation would share its column with the scores: SEQ_CAL refuses each
// before any window, with one line, and fails; the data stay as they were.
TEST_F(SequentialProgram, SeqCalRefusesAParameterStoredOverAColumnTheRunUses) {
  const std::pair<const char*, const char*> cases[] = {
      {"Y", "a comparison reads"},
      {"F", "marks the windows"},
      {"Evaluation", "holds the windows' scores"},
  };
  const std::string dataText = data(kFlags);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    writeFile("layout.xml", layout("A", "", "    <parameter name=\"sigma\" value=\"1\"/>\n"
                                            "    <parameter name=\"" + std::string(c.first) +
                                                "\" value=\"0.3\"/>\n"));
    const ProgramResult result = runLayoutrunner({"layout.xml", "SEQ_CAL", "F", "out.tsv"});
    EXPECT_EQ(result.status, 1);
    const std::string line = "[Error]: Parameter " + std::string(c.first) + " would be stored in the column " +
                             c.first + ", which " + c.second + "; no window is calibrated.\n";
    const size_t at = result.output.find(line);
    EXPECT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("[Error]", at + 1), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("already exists"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Optimizing between"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nResult: SEQ_CAL failed.\n"), std::string::npos) << result.output;
    EXPECT_EQ(readFile("data.txt"), dataText);
    EXPECT_FALSE(fileExists("._temporary_results.txt"));
    EXPECT_FALSE(fileExists("out.tsv"));
  }
}

// The columns of an earlier SEQ_CAL in the data file are the parameter's and
// the scores' again: used, with a warning each, and written anew.
TEST_F(SequentialProgram, SeqCalOnATableItWroteReusesItsColumns) {
  writeFile("layout.xml", parameterLayout());
  const Table first = run({"SEQ_CAL", "F", "first.tsv"});

  std::string again = parameterLayout();
  again.replace(again.find("data.txt"), std::string("data.txt").size(), "first.tsv");
  writeFile("layout.xml", again);
  const ProgramResult result = runLayoutrunner({"layout.xml", "SEQ_CAL", "F", "second.tsv"});
  EXPECT_NE(result.output.find("[Warning]: Column sigma already exists.\n"
                               "[Warning]: Column Evaluation already exists.\n"
                               "*** Sequential parameter calibration procedure ***\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("[Error]"), std::string::npos) << result.output;
  const Table second = readTable("second.tsv");
  EXPECT_EQ(second.names, first.names);
  for (const Rows& w : kWindows) {
    for (int row = w.first; row <= w.last; ++row) {
      const std::string at = " row " + std::to_string(row);
      expectRelative(second.at("sigma", row), first.at("sigma", row), kValueTolerance, "sigma" + at);
      expectRelative(second.at("Evaluation", row), first.at("Evaluation", row), kScoreTolerance,
                     "Evaluation" + at);
    }
  }
}

// A layout may read its data from the file the calibrations rewrite after
// every window. That file is refused once, before the first window, and
// stays as it was; the calibration and the table the command names are
// those of a layout that reads another file.
TEST_F(SequentialProgram, TemporaryResultsNeverReplaceAnInputFile) {
  const std::string temporary = "._temporary_results.txt";
  const std::string refusal = "[Error]: \"" + temporary + "\" is an input file and is not overwritten.\n";
  const std::string dataText = data(kFlags);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {parameterLayout(), {"SEQ_CAL", "F", "out.tsv"}},
      {inputLayout(), {"SEQ_INP", "F", "IN", "out.tsv"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second[0]);
    writeFile("layout.xml", c.first);
    run(c.second);
    const std::string expected = readFile("out.tsv");
    std::remove("out.tsv");

    std::string reading = c.first;
    reading.replace(reading.find("data.txt"), std::string("data.txt").size(), temporary);
    writeFile("layout.xml", reading);
    writeFile(temporary, dataText);
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.second.begin(), c.second.end());
    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 0);
    const size_t first = result.output.find(refusal);
    EXPECT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(refusal, first + 1), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nResult: " + c.second[0] + " completed.\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(temporary), dataText);
    EXPECT_EQ(readFile("out.tsv"), expected);
  }
}

}  // namespace
