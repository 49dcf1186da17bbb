// Runs on a parameter sample (RUN_SAMPLE), the sample series of the error
// models (DO_SERIES, DO_PRED_SERIES) and the best-solution files of one
// parameter file (DO_BEST_SERIES), through the command interpreter on a
// layout loaded in this process, so the tests can look into it afterwards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/SampleRunFixtures.h"
#include "app/commands.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/LayoutCommandTest.h"

namespace {

using namespace samplerunfixtures;

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The lines of a text that ends with a line feed (none for an empty text).
std::vector<std::string> linesOf(const std::string& text) {
  if (text.empty()) return {};
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = splitAt(text.substr(0, text.size() - 1), '\n');
  return lines;
}

// The numbers of a series line, every field read whole.
std::vector<double> numbersOf(const std::string& line) {
  std::vector<double> numbers;
  for (const std::string& field : splitAt(line, '\t')) {
    char* end = nullptr;
    numbers.push_back(std::strtod(field.c_str(), &end));
    EXPECT_TRUE(!field.empty() && *end == '\0') << "field \"" << field << "\" of " << line;
  }
  return numbers;
}

const char* const kSeriesNames[] = {"Y_Pw", "YE_Pw", "Ytr_Pw", "YEtr_Pw"};

std::string seriesFile(const std::string& name) { return "series_" + name + ".txt"; }

class SampleRuns : public LayoutCommandTest {
protected:
  void SetUp() override {
    LayoutCommandTest::SetUp();
    installPlugins({"sediment_a"});
    writeFile("data.txt", kData);
  }

  void load(const std::string& layout) { loadLayout(layout); }

  static double pw0() { return setup->parameters()->valueForParam("Pw@0", "m1"); }
  static double kwpm() { return setup->parameters()->valueForParam("kwpm"); }

  // Every comparison link is measured again and the evaluator reports
  // failures again: what a series run must leave behind.
  static void expectMeasuredAndVerbose() {
    for (const kOSComparisonLink& link : setup->comparisonLinks) EXPECT_FALSE(link.isPredictive());
    for (const kOSComparisonLink& link : setup->evaluator()->comparisonLinks) {
      EXPECT_FALSE(link.isPredictive());
    }
    for (kOSEvaluatorMethod* method : setup->evaluatorMethods) {
      EXPECT_FALSE(method->comparisonLink().isPredictive());
    }
    EXPECT_TRUE(setup->evaluator()->verbose);
  }
};

// --- RUN_SAMPLE ------------------------------------------------------------------

TEST_F(SampleRuns, RunSampleMarksFailedRowsAndLeavesTheLastRowInstalled) {
  load(sampleLayout("<column destseries=\"pw_series.txt\">Pw_out</column>", kNormal,
                    "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw_out\"/>\n"));
  std::vector<SampleRow> rows;
  for (int r = 0; r < 12; ++r) rows.push_back({90.0 + r, r == 2 || r == 9 ? -0.1 : 0.3, 1});
  writeFile("s.txt", sampleText(rows));

  EXPECT_EQ(send("@RUN_SAMPLE|s.txt|out.txt\n"), "@RUN_SAMPLE completed.\n");
  // Row 9 fails with two dashes: one per digit of 10.
  EXPECT_EQ(printed_, "Running sample simulations... 0 1 - 3 4 5 6 7 8 -- 10 11\nReady\n");

  // The sample's columns and the stability of every row, tab-separated.
  const std::vector<std::string> lines = linesOf(readFile("out.txt"));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "step\tPw@0_m1_\tkwpm\tburn_in\tNumerical_stability");
  for (int r = 0; r < 12; ++r) {
    const std::vector<double> row = numbersOf(lines[r + 1]);
    ASSERT_EQ(row.size(), 5u) << lines[r + 1];
    EXPECT_EQ(row[0], r);
    EXPECT_EQ(row[1], rows[r].pw0);
    EXPECT_EQ(row[2], rows[r].kwpm);
    EXPECT_EQ(row[4], r == 2 || r == 9 ? 0.0 : 1.0) << "row " << r;
  }

  // Nothing is restored: the store holds the last row.
  EXPECT_EQ(pw0(), 101.0);
  EXPECT_EQ(kwpm(), 0.3);
  // The output series link wrote one line per row; the last one is the
  // last row's simulation, 101·e^(-0.3t) at t = 0..5 (row 0 unsimulated).
  const std::vector<std::string> series = linesOf(readFile("pw_series.txt"));
  ASSERT_EQ(series.size(), 12u);
  const std::vector<double> last = numbersOf(series.back());
  ASSERT_EQ(last.size(), 6u);
  for (int t = 1; t <= 5; ++t) EXPECT_NEAR(last[t], 101.0 * std::exp(-0.3 * t), 1e-4 * last[t]);
}

TEST_F(SampleRuns, RunSampleAddsNoSecondStabilityColumn) {
  load(sampleLayout());
  writeFile("s.txt",
            "step\tPw@0_m1_\tkwpm\tNumerical_stability\n0\t100\t-0.1\t7\n1\t100\t0.3\t7\n");
  EXPECT_EQ(send("@RUN_SAMPLE|s.txt|out.txt\n"), "@RUN_SAMPLE completed.\n");
  EXPECT_EQ(printed_,
            "[Warning]: Column Numerical_stability already exists.\n"
            "Running sample simulations... - 1\nReady\n");
  EXPECT_EQ(readFile("out.txt"),
            "step\tPw@0_m1_\tkwpm\tNumerical_stability\n0\t100\t-0.1\t0\n1\t100\t0.3\t1\n");
}

// No output replaces a file the run reads, the sample file included: it is
// refused before the first row, so nothing runs and the command fails.
TEST_F(SampleRuns, RunSampleWritesNoOutputOverAnInput) {
  load(sampleLayout());
  const std::string sample = sampleText({{95, 0.3, 1}, {96, 0.3, 1}});
  writeFile("s.txt", sample);
  for (const char* output : {"data.txt", "./s.txt", "layout.xml"}) {
    EXPECT_EQ(send(std::string("@RUN_SAMPLE|s.txt|") + output + "\n"), "@RUN_SAMPLE failed.\n");
    EXPECT_EQ(printed_, std::string("[Error]: \"") + output +
                            "\" is an input file and is not overwritten.\n");
    EXPECT_EQ(pw0(), 100.0) << output;
  }
  EXPECT_EQ(readFile("data.txt"), kData);
  EXPECT_EQ(readFile("s.txt"), sample);
  EXPECT_EQ(readFile("layout.xml"), sampleLayout());
}

// --- refusals of both sample runs ---------------------------------------------

// Whatever refuses a sample runs nothing and changes nothing: RUN_SAMPLE
// writes no output, a series run makes no series file; both commands fail.
// (The series of an earlier run stay as they were: see below.)
TEST_F(SampleRuns, ASampleThatCannotBeUsedIsRefusedByEachRunInItsOwnWords) {
  load(sampleLayout());
  struct Case {
    const char* what;
    std::string sample;  // "" for no sample file at all
    std::string runSampleMessage;
    std::string seriesMessage;
  };
  const std::string noFile = "[Error]: failed to open data file \"s.txt\".\n";
  const std::string noRows = "[Error]: Failed to load parameter sample from file \"s.txt\".\n";
  const Case cases[] = {
      {"both forms of a key", sampleText({{95, 0.3, 1}}, "step\tPw@0[m1]\tkwpm\tPw@0_m1_"),
       "[Error]: Parameter \"Pw@0[m1]\" was found both with [XX] and _XX_ syntax.\n",
       "[Error]: Parameter \"Pw@0[m1]\" was also found as \"Pw@0_m1_\".\n"},
      {"a missing parameter", sampleText({{95, 0.3, 1}}, "step\tPw@0_m1_\tkwp\tburn_in"),
       "[Error]: Parameter \"kwpm\" was not found in the sample file.\n",
       "[Error]: Parameter \"kwpm\"/\"kwpm\" was not found in the sample file.\n"},
      {"a missing sample file", "", noFile + noRows, noFile + noRows},
      {"a header without rows", "step\tPw@0_m1_\tkwpm\tburn_in\n", noRows, noRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("s.txt");
    if (!c.sample.empty()) writeFile("s.txt", c.sample);
    for (const char* name : kSeriesNames) std::remove(seriesFile(name).c_str());

    EXPECT_EQ(send("@RUN_SAMPLE|s.txt|out.txt\n"), "@RUN_SAMPLE failed.\n");
    EXPECT_EQ(printed_, c.runSampleMessage);
    EXPECT_FALSE(fileExists("out.txt"));

    EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES failed.\n");
    EXPECT_EQ(printed_, c.seriesMessage);
    for (const char* name : kSeriesNames) EXPECT_FALSE(fileExists(seriesFile(name))) << name;
    EXPECT_EQ(pw0(), 100.0);
    EXPECT_EQ(kwpm(), 0.3);
    expectMeasuredAndVerbose();
  }
}

TEST_F(SampleRuns, LiteralKeysServeAsColumnNamesToo) {
  load(sampleLayout());
  writeFile("s.txt", sampleText({{95, 0.3, 1}, {96, 0.2, 1}}, "step\tPw@0[m1]\tkwpm\tburn_in"));
  EXPECT_EQ(send("@RUN_SAMPLE|s.txt|out.txt\n"), "@RUN_SAMPLE completed.\n");
  EXPECT_EQ(printed_, "Running sample simulations... 0 1\nReady\n");
  EXPECT_EQ(send("@DO_SERIES|s.txt|2\n"), "@DO_SERIES completed.\n");
  EXPECT_EQ(printed_, " 0 1\nReady\n");
  EXPECT_EQ(pw0(), 96.0);
  EXPECT_EQ(kwpm(), 0.2);
}

// A refused series run leaves no file open, nor made: a server runs many
// of them.
TEST_F(SampleRuns, ARefusedSeriesRunLeavesNoFileOpen) {
  load(sampleLayout());
  writeFile("s.txt", sampleText({{95, 0.3, 1}}, "step\tPw@0_m1_\tk\tburn_in"));
  auto openDescriptors = [] {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count;
  };
  const int before = openDescriptors();
  ASSERT_GT(before, 0);
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES failed.\n");
  EXPECT_EQ(printed_, "[Error]: Parameter \"kwpm\"/\"kwpm\" was not found in the sample file.\n");
  EXPECT_FALSE(fileExists(seriesFile("Y_Pw")));
  EXPECT_EQ(openDescriptors(), before);
}

// Without comparisons there is nothing to score and no series: the three
// commands refuse before they read or create any file. RUN_SAMPLE runs.
TEST_F(SampleRuns, ALayoutWithoutComparisonsRunsTheSampleButMakesNoSeries) {
  load(sampleLayout("", ""));
  ASSERT_EQ(setup->validity(), 1);
  writeFile("s.txt", sampleText({{95, 0.3, 1}, {96, 0.3, 1}}));
  writeFile("best.txt", "kwpm: 0.25\n");
  const std::string refusal = "[Error]: Model layout is not suitable to evaluate.\n";
  const std::pair<std::string, std::string> cases[] = {
      {"@DO_SERIES|s.txt|3\n", "@DO_SERIES failed.\n"},
      {"@DO_PRED_SERIES|s.txt|3\n", "@DO_PRED_SERIES failed.\n"},
      {"@DO_BEST_SERIES|best.txt\n", "@DO_BEST_SERIES failed.\n"},
      // Nor is a missing file read.
      {"@DO_SERIES|nosuch.txt|3\n", "@DO_SERIES failed.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.first), c.second);
    EXPECT_EQ(printed_, refusal) << c.first;
  }
  EXPECT_EQ(kwpm(), 0.3);
  for (const char* file : {"series_Y_Pw.txt", "_par_mcmc_best.txt", "Y_Pw_best.txt"}) {
    EXPECT_FALSE(fileExists(file)) << file;
  }

  EXPECT_EQ(send("@RUN_SAMPLE|s.txt|out.txt\n"), "@RUN_SAMPLE completed.\n");
  EXPECT_EQ(printed_, "Running sample simulations... 0 1\nReady\n");
  EXPECT_EQ(pw0(), 96.0);
}

// --- DO_SERIES -------------------------------------------------------------------

// Rows 0 and 1 lie in the burn-in; of the ten after it, rounds 3 takes every
// third: rows 2, 5, 8 and 11.
std::vector<SampleRow> seriesSample(int failingRow = -1) {
  std::vector<SampleRow> rows;
  for (int r = 0; r < 12; ++r) rows.push_back({95.0 + r, r == failingRow ? -0.1 : 0.3, r >= 2 ? 1 : 0});
  return rows;
}

TEST_F(SampleRuns, DoSeriesWritesEverySeriesOfTheRowsAtTheStride) {
  load(sampleLayout());
  writeFile("s.txt", sampleText(seriesSample()));
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES completed.\n");
  EXPECT_EQ(printed_, " 2 5 8 11\nReady\n");

  for (const char* name : kSeriesNames) {
    const std::vector<std::string> lines = linesOf(readFile(seriesFile(name)));
    ASSERT_EQ(lines.size(), 4u) << name;
    for (const std::string& line : lines) EXPECT_EQ(numbersOf(line).size(), 5u) << name;
  }
  // Row 2: 97·e^(-0.3t) at t = 1..5, rounded to single precision.
  const double row2[] = {71.859367, 53.234730, 39.437256, 29.215839, 21.643625};
  const std::vector<double> y = numbersOf(linesOf(readFile("series_Y_Pw.txt"))[0]);
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(y[t], row2[t], 1e-5 * row2[t]) << t;
  // DO_SERIES keeps the measured values where there are measurements,
  // single precision showing in the sixth decimal.
  for (const std::string& line : linesOf(readFile("series_YE_Pw.txt"))) {
    EXPECT_EQ(line, "75.279999\t54.080002\t41.160000\t29.020000\t23.010000");
  }
  EXPECT_EQ(pw0(), 106.0);
  expectMeasuredAndVerbose();
}

// A failed row writes no series line and no output series line, but its
// input series line is used up: the n-th lines of every output belong to
// the n-th successful row.
TEST_F(SampleRuns, AFailedRowWritesNoLineButUsesItsInputLine) {
  writeFile("in.txt", "1\n2\n3\n4\n");
  load(sampleLayout("<column srcseries=\"in.txt\">In</column>"
                    "<column destseries=\"copy.txt\">Copy</column>"
                    "<column destseries=\"pw_series.txt\">Pw_out</column>",
                    kNormal,
                    "  <connection sourcedata=\"In\" destdata=\"Copy\"/>\n"
                    "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw_out\"/>\n"));
  writeFile("s.txt", sampleText(seriesSample(5)));
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES completed.\n");
  EXPECT_EQ(printed_, " 2 - 8 11\nReady\n");
  for (const char* name : kSeriesNames) {
    EXPECT_EQ(linesOf(readFile(seriesFile(name))).size(), 3u) << name;
  }
  EXPECT_EQ(linesOf(readFile("pw_series.txt")).size(), 3u);
  const std::vector<std::string> copies = linesOf(readFile("copy.txt"));
  ASSERT_EQ(copies.size(), 3u);
  const double expected[] = {1, 3, 4};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(numbersOf(copies[k]).back(), expected[k]) << copies[k];
  // The last evaluated row stays installed, successful or not.
  EXPECT_EQ(pw0(), 106.0);
}

TEST_F(SampleRuns, TheStrideCountsRowsAfterTheBurnIn) {
  load(sampleLayout());
  struct Case {
    std::vector<int> burnIn;  // empty: no burn_in column
    std::string rounds;
    std::string printed;
    size_t lines;
    std::string reply;
  };
  const std::string completed = "@DO_SERIES completed.\n";
  // No row qualifies: the run says so and ends before it opens a series
  // file; the series of the run before (one line) stay.
  const std::string noRow =
      "[Error]: No row of the sample file \"s.txt\" lies after the burn-in (a burn_in value "
      "above 0).\n";
  const Case cases[] = {
      // Six rows qualify, stride 2; a jump onto row 2 walks on to row 3.
      {{1, 1, 0, 1, 1, 1, 0, 1}, "3", " 0 3 5 7\nReady\n", 4, completed},
      // More rounds than rows: every qualifying row.
      {{1, 1, 0, 1, 1, 1, 0, 1}, "100", " 0 1 3 4 5 7\nReady\n", 6, completed},
      {{0, 0, 1}, "1", " 2\nReady\n", 1, completed},
      {{}, "3", noRow, 1, "@DO_SERIES failed.\n"},
      {{0, 0, 0}, "3", noRow, 1, "@DO_SERIES failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    std::vector<SampleRow> rows;
    for (size_t r = 0; r < std::max<size_t>(c.burnIn.size(), 3); ++r) {
      rows.push_back({100, 0.3, c.burnIn.empty() ? 0 : c.burnIn[r]});
    }
    writeFile("s.txt", sampleText(rows, c.burnIn.empty() ? "step\tPw@0_m1_\tkwpm\tburned"
                                                         : "step\tPw@0_m1_\tkwpm\tburn_in"));
    EXPECT_EQ(send("@DO_SERIES|s.txt|" + c.rounds + "\n"), c.reply);
    EXPECT_EQ(printed_, c.printed);
    for (const char* name : kSeriesNames) {
      EXPECT_TRUE(fileExists(seriesFile(name))) << name;
      EXPECT_EQ(linesOf(readFile(seriesFile(name))).size(), c.lines) << name;
    }
  }
}

// A series run that refuses its sample opens no series file: the series of
// an earlier run stay byte for byte, whichever command was refused.
TEST_F(SampleRuns, ARefusedSeriesRunLeavesTheSeriesOfAnEarlierRun) {
  load(sampleLayout());
  writeFile("s.txt", sampleText(seriesSample()));
  ASSERT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES completed.\n");
  std::vector<std::string> earlier;
  for (const char* name : kSeriesNames) {
    earlier.push_back(readFile(seriesFile(name)));
    ASSERT_EQ(linesOf(earlier.back()).size(), 4u) << name;
  }
  const std::pair<const char*, std::string> samples[] = {
      {"both forms of a key", sampleText({{95, 0.3, 1}}, "step\tPw@0[m1]\tkwpm\tPw@0_m1_")},
      {"a missing parameter", sampleText({{95, 0.3, 1}}, "step\tPw@0_m1_\tkwp\tburn_in")},
      {"no burn_in column", sampleText({{95, 0.3, 1}}, "step\tPw@0_m1_\tkwpm\tburned")},
      {"every row in the burn-in", sampleText({{95, 0.3, 0}, {96, 0.3, 0}})},
  };
  for (const auto& sample : samples) {
    writeFile("bad.txt", sample.second);
    for (const char* command : {"DO_SERIES", "DO_PRED_SERIES"}) {
      SCOPED_TRACE(std::string(sample.first) + ", " + command);
      EXPECT_EQ(send(std::string("@") + command + "|bad.txt|3\n"),
                std::string("@") + command + " failed.\n");
      EXPECT_NE(printed_.find("[Error]: "), std::string::npos) << printed_;
      for (size_t k = 0; k < earlier.size(); ++k) {
        EXPECT_EQ(readFile(seriesFile(kSeriesNames[k])), earlier[k]) << kSeriesNames[k];
      }
      expectMeasuredAndVerbose();
    }
  }
}

// Two error models on one modelled column announce the same four names:
// one file each, one line per row, with the later model's values, and one
// report for a file that cannot be made (the command then fails).
TEST_F(SampleRuns, ReplicateComparisonsShareTheirSeriesFiles) {
  load(sampleLayout("", std::string("  <evaluation method=\"Normal\">\n"
                                    "    <compare modelled=\"Pw\" measured=\"Pw_obs\"/>\n"
                                    "    <compare modelled=\"Pw\" measured=\"Pw_obs2\"/>\n"
                                    "  </evaluation>\n")));
  ASSERT_EQ(mkdir("series_Ytr_Pw.txt", 0755), 0);
  writeFile("s.txt", sampleText(seriesSample()));
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES failed.\n");
  const std::string corrupt = "\n[Error]: Corrupt series sample: FD=(nil), data size=5\n";
  EXPECT_EQ(printed_, "[Error]: Failed to open series_Ytr_Pw.txt.\n 2" + corrupt + " 5" + corrupt +
                          " 8" + corrupt + " 11" + corrupt + "\nReady\n");
  for (const char* name : {"Y_Pw", "YE_Pw", "YEtr_Pw"}) {
    EXPECT_EQ(linesOf(readFile(seriesFile(name))).size(), 4u) << name;
  }
  for (const std::string& line : linesOf(readFile("series_YE_Pw.txt"))) {
    EXPECT_EQ(line, "73.900002\t55.200001\t40.299999\t30.100000\t22.400000");
  }
}

// A series file that cannot be made is reported once and then at every
// row that has its series; the other files are written, and the command
// fails.
TEST_F(SampleRuns, ASeriesFileThatCannotBeMadeIsReportedAtEveryRow) {
  load(sampleLayout());
  ASSERT_EQ(mkdir("series_Y_Pw.txt", 0755), 0);
  writeFile("s.txt", sampleText(seriesSample(5)));
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES failed.\n");
  const std::string corrupt = "\n[Error]: Corrupt series sample: FD=(nil), data size=5\n";
  EXPECT_EQ(printed_, "[Error]: Failed to open series_Y_Pw.txt.\n 2" + corrupt + " -" + " 8" +
                          corrupt + " 11" + corrupt + "\nReady\n");
  for (const char* name : {"YE_Pw", "Ytr_Pw", "YEtr_Pw"}) {
    EXPECT_EQ(linesOf(readFile(seriesFile(name))).size(), 3u) << name;
  }
}

// A series file that names an input counts as one that cannot be made; a
// failed write is reported once. Either makes the command fail.
TEST_F(SampleRuns, SeriesFilesNeverReplaceAnInputAndReportFailedWrites) {
  load(sampleLayout());
  const std::string sample = sampleText(seriesSample());
  writeFile("series_Ytr_Pw.txt", sample);
  ASSERT_EQ(symlink("/dev/full", "series_YE_Pw.txt"), 0);
  EXPECT_EQ(send("@DO_SERIES|series_Ytr_Pw.txt|3\n"), "@DO_SERIES failed.\n");
  const std::string corrupt = "\n[Error]: Corrupt series sample: FD=(nil), data size=5\n";
  EXPECT_EQ(printed_,
            "[Error]: \"series_Ytr_Pw.txt\" is an input file and is not overwritten.\n"
            " 2" + corrupt + " 5" + corrupt + " 8" + corrupt + " 11" + corrupt +
            "[Error]: Failed to write \"series_YE_Pw.txt\".\n"
            "\nReady\n");
  EXPECT_EQ(readFile("series_Ytr_Pw.txt"), sample);
  EXPECT_EQ(linesOf(readFile("series_Y_Pw.txt")).size(), 4u);
}

// A series link's input file is an input like the data file: a series file
// or a RUN_SAMPLE table of that name is refused (RUN_SAMPLE's before the
// first row), the command fails, and the links still read it line by line.
TEST_F(SampleRuns, NoOutputReplacesTheInputFileOfASeriesLink) {
  const std::string lines = "1\n2\n3\n4\n";
  writeFile("series_Y_Pw.txt", lines);
  load(sampleLayout("<column srcseries=\"series_Y_Pw.txt\">In</column>"
                    "<column destseries=\"copy.txt\">Copy</column>",
                    kNormal, "  <connection sourcedata=\"In\" destdata=\"Copy\"/>\n"));
  writeFile("s.txt", sampleText(seriesSample(5)));
  EXPECT_EQ(send("@DO_SERIES|s.txt|3\n"), "@DO_SERIES failed.\n");
  const std::string corrupt = "\n[Error]: Corrupt series sample: FD=(nil), data size=5\n";
  EXPECT_EQ(printed_,
            "[Error]: \"series_Y_Pw.txt\" is an input file and is not overwritten.\n"
            " 2" + corrupt + " -" + " 8" + corrupt + " 11" + corrupt + "\nReady\n");
  EXPECT_EQ(readFile("series_Y_Pw.txt"), lines);
  const std::vector<std::string> copies = linesOf(readFile("copy.txt"));
  ASSERT_EQ(copies.size(), 3u);
  const double expected[] = {1, 3, 4};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(numbersOf(copies[k]).back(), expected[k]) << copies[k];

  EXPECT_EQ(send("@RUN_SAMPLE|s.txt|./series_Y_Pw.txt\n"), "@RUN_SAMPLE failed.\n");
  EXPECT_EQ(printed_,
            "[Error]: \"./series_Y_Pw.txt\" is an input file and is not overwritten.\n");
  EXPECT_EQ(readFile("series_Y_Pw.txt"), lines);
}

// --- DO_PRED_SERIES --------------------------------------------------------------

// In predictive mode every value of YE is a realisation around the
// simulation: YE - Y is normal with the comparison's sigma, 2.
TEST_F(SampleRuns, DoPredSeriesDrawsEveryValueAndThenEvalMeasuresAgain) {
  load(sampleLayout());
  EXPECT_EQ(send("@EVAL\n"), "@EVAL returned 8.56356\n");
  // Seeded through the error model's own generator, so the draws are fixed.
  auto* normal = dynamic_cast<kOSNormalLikelihoodEvaluation*>(setup->evaluatorMethods[0]);
  ASSERT_NE(normal, nullptr);
  normal->normalDistribution.reseed(31u);

  writeFile("s.txt", sampleText(std::vector<SampleRow>(400, {100, 0.3, 1})));
  EXPECT_EQ(send("@DO_PRED_SERIES|s.txt|400\n"), "@DO_PRED_SERIES completed.\n");
  EXPECT_EQ(printed_.rfind("Running sample simulations (purely predictive mode)...\n 0 1 2 ", 0), 0u)
      << printed_.substr(0, 200);
  EXPECT_EQ(printed_.substr(printed_.size() - 11), " 399\nReady\n");

  const std::vector<std::string> y = linesOf(readFile("series_Y_Pw.txt"));
  const std::vector<std::string> ye = linesOf(readFile("series_YE_Pw.txt"));
  ASSERT_EQ(y.size(), 400u);
  ASSERT_EQ(ye.size(), 400u);
  double sum = 0, squares = 0;
  int n = 0;
  for (size_t k = 0; k < y.size(); ++k) {
    const std::vector<double> simulated = numbersOf(y[k]);
    const std::vector<double> drawn = numbersOf(ye[k]);
    ASSERT_EQ(drawn.size(), 5u);
    for (size_t t = 0; t < drawn.size(); ++t, ++n) {
      const double e = drawn[t] - simulated[t];
      sum += e;
      squares += e * e;
    }
  }
  const double mean = sum / n;
  const double sd = std::sqrt((squares - n * mean * mean) / (n - 1));
  // 2,000 residuals: 0.25 is 5.6 standard errors of the mean (2/√2000), 8 %
  // of 2 is 5.1 of the standard deviation (2/√4000); seeded, never flaky.
  EXPECT_NEAR(mean, 0.0, 0.25);
  EXPECT_NEAR(sd, 2.0, 0.16);

  expectMeasuredAndVerbose();
  EXPECT_EQ(send("@EVAL\n"), "@EVAL returned 8.56356\n");
}

// A first evaluation without measurements (all links predictive) must not
// fix the Box-Cox Jacobian term: EVAL after DO_PRED_SERIES scores as EVAL
// in a fresh process.
TEST_F(SampleRuns, DoPredSeriesFirstLeavesEvalAsInAFreshProcess) {
  const std::string layout = sampleLayout(
      "",
      "  <evaluation method=\"Normal\">\n"
      "    <compare modelled=\"Pw\" measured=\"Pw_obs\">"
      "<settings><sigma>2</sigma><lambda_1>0.5</lambda_1></settings></compare>\n"
      "  </evaluation>\n");
  load(layout);
  const std::string fresh = send("@EVAL\n");
  ASSERT_EQ(fresh.rfind("@EVAL returned ", 0), 0u);

  load(layout);
  writeFile("s.txt", sampleText({{100, 0.3, 1}, {100, 0.3, 1}}));
  EXPECT_EQ(send("@DO_PRED_SERIES|s.txt|2\n"), "@DO_PRED_SERIES completed.\n");
  EXPECT_EQ(send("@EVAL\n"), fresh);
}

// --- DO_BEST_SERIES --------------------------------------------------------------

TEST_F(SampleRuns, DoBestSeriesScoresTheFileAndWritesTheBestSolution) {
  load(sampleLayout());
  writeFile("best.txt", "Pw@0[m1]: 101.5\nkwpm: 0.3057\n");
  EXPECT_EQ(send("@DO_BEST_SERIES|best.txt\n"), "@DO_BEST_SERIES completed.\n");
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(readFile("_par_mcmc_best.txt"), "Pw@0[m1]: 101.5\nkwpm: 0.3057\n");
  // 101.5·e^(-0.3057t), t = 1..5.
  const double expected[] = {74.765668, 55.072957, 40.567157, 29.882075, 22.011363};
  const std::vector<std::string> lines = linesOf(readFile("Y_Pw_best.txt"));
  ASSERT_EQ(lines.size(), 5u);
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(std::stod(lines[t]), expected[t], 1e-6 * expected[t]);
  EXPECT_EQ(readFile("YE_Pw_best.txt"), "75.280000\n54.080000\n41.160000\n29.020000\n23.010000\n");
}

// A misspelt file name must not score whatever the store holds and replace
// a sampler's best files with it.
TEST_F(SampleRuns, DoBestSeriesOnAFileThatCannotBeReadWritesNothing) {
  load(sampleLayout());
  writeFile("_par_mcmc_best.txt", "earlier\n");
  writeFile("Y_Pw_best.txt", "earlier\n");
  EXPECT_EQ(send("@DO_BEST_SERIES|nosuch.txt\n"), "@DO_BEST_SERIES failed.\n");
  EXPECT_EQ(printed_, "[Error]: Failed to read parameter file \"nosuch.txt\".\n");
  EXPECT_EQ(readFile("_par_mcmc_best.txt"), "earlier\n");
  EXPECT_EQ(readFile("Y_Pw_best.txt"), "earlier\n");
}

// A failed evaluation still writes its files, after the failure report;
// the command fails.
TEST_F(SampleRuns, DoBestSeriesWritesTheFilesOfAFailedEvaluation) {
  load(sampleLayout());
  writeFile("best.txt", "kwpm: -0.1\n");
  EXPECT_EQ(send("@DO_BEST_SERIES|best.txt\n"), "@DO_BEST_SERIES failed.\n");
  EXPECT_EQ(printed_.rfind("[Warning]: Numerical stability could not be achieved", 0), 0u) << printed_;
  EXPECT_NE(printed_.find("Pw@0[m1]=100  kwpm=-0.1  \n*** Models causing this error ***\n\tm1 (oecd_308_A)\n"),
            std::string::npos)
      << printed_;
  EXPECT_EQ(readFile("_par_mcmc_best.txt"), "Pw@0[m1]: 100\nkwpm: -0.1\n");
  EXPECT_EQ(linesOf(readFile("Y_Pw_best.txt")).size(), 5u);
  EXPECT_EQ(kwpm(), -0.1);
}

}  // namespace
