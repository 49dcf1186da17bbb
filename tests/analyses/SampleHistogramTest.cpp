// The histograms of a parameter sample: the report's text, its bins against
// numpy, the rows left out (burn-in and a chain that stands still), how
// parameter columns are found, and what happens to the report when the
// sample or the report file is not usable.
#include "analyses/kOSEstimateDistributions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

const char kHeader[] = "Bin_start\tBin_end\tBin_middle\tCount\tProportion\n";

std::string heading(const std::string& name) {
  return "\nHISTOGRAM OF " + name + "\n" + kHeader;
}

// A sample file as the samplers write it: a tab table with a header line.
// columns are the header names; rows[r][c] is the text of column c in row r.
std::string sampleText(const std::vector<std::string>& columns,
                       const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (size_t c = 0; c < columns.size(); ++c) text += (c ? "\t" : "") + columns[c];
  text += "\n";
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + row[c];
    text += "\n";
  }
  return text;
}

// One column named name holding the given texts, one per row.
std::string oneColumn(const std::string& name, const std::vector<std::string>& values) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& v : values) rows.push_back({v});
  return sampleText({name}, rows);
}

// "1", "2", ..., "n".
std::vector<std::string> counting(int n) {
  std::vector<std::string> values;
  for (int i = 1; i <= n; ++i) values.push_back(std::to_string(i));
  return values;
}

// Columns a and b, a holding aValues and b bValues row by row.
std::string twoColumns(const std::vector<std::string>& aValues,
                       const std::vector<std::string>& bValues) {
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < aValues.size(); ++r) rows.push_back({aValues[r], bValues[r]});
  return sampleText({"a", "b"}, rows);
}

struct ReportCase {
  const char* what;
  std::string sample;
  std::vector<std::string> names;
  int burnIn;
  std::string report;
};

class SampleHistogram : public TempDirTest {
protected:
  // Writes the sample to s.txt, makes the histograms of names into h.txt and
  // keeps what was printed.
  void histogram(const std::string& sample, const std::vector<std::string>& names, int burnIn,
                 const std::string& report = "h.txt") {
    writeFile("s.txt", sample);
    StdoutCapture capture;
    kOSEstimateDistributions("s.txt", names, report, burnIn);
    printed = capture.release();
  }

  // Each case's report, byte for byte, printing nothing.
  void expectReports(const std::vector<ReportCase>& cases) {
    for (const ReportCase& c : cases) {
      std::remove("h.txt");
      histogram(c.sample, c.names, c.burnIn);
      EXPECT_EQ(printed, "") << c.what;
      EXPECT_TRUE(fileExists("h.txt")) << c.what;
      EXPECT_EQ(readFile("h.txt"), c.report) << c.what;
    }
  }

  std::string printed;
};

// The bins, their bounds in "%g" and the line of invalid values.
TEST_F(SampleHistogram, BinsAndInvalidValues) {
  std::vector<std::string> oneToTwentyAndNaN = counting(20);
  oneToTwentyAndNaN.push_back("nan");
  expectReports({
      {"21 values: two bins of width 9.5 and the bin that starts at the maximum",
       oneColumn("a", oneToTwentyAndNaN), {"a"}, 0,
       heading("a") + "1\t10.5\t5.75\t10\t0.47619\n10.5\t20\t15.25\t9\t0.428571\n"
                      "20\t29.5\t24.75\t1\t0.047619\n#INVALID_DATA\t\t\t1\t0.047619\n"},
      {"fewer than ten values: one bin from the smallest to the largest",
       oneColumn("a", {"1", "2", "3", "4"}), {"a"}, 0,
       heading("a") + "1\t4\t2.5\t4\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"invalid values count in the proportions of the single bin",
       oneColumn("a", {"-inf", "2", "x", "6", "inf"}), {"a"}, 0,
       heading("a") + "2\t6\t4\t2\t0.4\n#INVALID_DATA\t\t\t3\t0.6\n"},
      {"no finite value: no bin, every value invalid",
       oneColumn("a", {"nan", "inf"}), {"a"}, 0,
       heading("a") + "#INVALID_DATA\t\t\t2\t1\n"},
      {"all finite values equal: a single bin at that value",
       oneColumn("a", {"3", "nan", "3"}), {"a"}, 0,
       heading("a") + "3\t3\t3\t2\t0.666667\n#INVALID_DATA\t\t\t1\t0.333333\n"},
      {"a constant parameter beside a moving one, in the order of the names",
       twoColumns({"2.5", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5"}, counting(7)), {"b", "a"}, 0,
       heading("b") + "1\t7\t4\t7\t1\n#INVALID_DATA\t\t\t0\t0\n" + heading("a") +
           "2.5\t2.5\t2.5\t7\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"ten values from -1e300 to 1e300: one bin of width 2e300",
       oneColumn("a", {"-1e300", "0", "0", "0", "0", "1", "0", "0", "0", "1e300"}), {"a"}, 0,
       heading("a") + "-1e+300\t1e+300\t0\t9\t0.9\n1e+300\t3e+300\t2e+300\t1\t0.1\n"
                      "#INVALID_DATA\t\t\t0\t0\n"},
  });
}

// Which rows the histograms leave out: the burn-in, and every row at which
// all parameters hold the values of the five rows before.
TEST_F(SampleHistogram, RetainedRows) {
  const std::vector<std::string> seven(7, "4");
  std::vector<std::string> oneToTwenty = counting(20);
  expectReports({
      {"seven identical rows: the fifth repetition and the sixth are left out",
       twoColumns(seven, seven), {"a", "b"}, 0,
       heading("a") + "4\t4\t4\t5\t1\n#INVALID_DATA\t\t\t0\t0\n" + heading("b") +
           "4\t4\t4\t5\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"rows at which only a repeats stay",
       twoColumns(seven, counting(7)), {"a", "b"}, 0,
       heading("a") + "4\t4\t4\t7\t1\n#INVALID_DATA\t\t\t0\t0\n" + heading("b") +
           "1\t7\t4\t7\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"only the named parameters count: b, named alone, stands still",
       twoColumns(counting(7), seven), {"b"}, 0,
       heading("b") + "4\t4\t4\t5\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"NaN never repeats, so a chain of NaN stays whole",
       oneColumn("a", std::vector<std::string>(7, "nan")), {"a"}, 0,
       heading("a") + "#INVALID_DATA\t\t\t7\t1\n"},
      {"repetitions are counted through the burn-in rows",
       twoColumns(seven, seven), {"a"}, 3,
       heading("a") + "4\t4\t4\t2\t1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"burn-in rows are left out",
       oneColumn("a", oneToTwenty), {"a"}, 10,
       heading("a") + "11\t20\t15.5\t9\t0.9\n20\t29\t24.5\t1\t0.1\n#INVALID_DATA\t\t\t0\t0\n"},
      {"burn-in over every row: an empty report",
       oneColumn("a", oneToTwenty), {"a"}, 20, ""},
      {"no parameter names: every row is left out", oneColumn("a", oneToTwenty), {}, 0, ""},
  });
}

// A parameter is found by the column form of its key, as the samplers write
// it, or by the key itself.
TEST_F(SampleHistogram, ParameterColumnsByEitherForm) {
  const std::string report = "1\t4\t2.5\t4\t1\n#INVALID_DATA\t\t\t0\t0\n";
  expectReports({
      {"column form", oneColumn("k_m1_", counting(4)), {"k[m1]"}, 0, heading("k[m1]") + report},
      {"literal key", oneColumn("k[m1]", counting(4)), {"k[m1]"}, 0, heading("k[m1]") + report},
      {"only the first brackets change", oneColumn("a_b_[c]", counting(4)), {"a[b][c]"}, 0,
       heading("a[b][c]") + report},
  });
}

// The fields of the bin lines of a report of one parameter.
std::vector<std::vector<std::string>> binLines(const std::string& report) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("HISTOGRAM OF ", 0) == 0 || line + "\n" == kHeader ||
        line.rfind("#INVALID_DATA", 0) == 0) {
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream fieldStream(line);
    std::string field;
    while (std::getline(fieldStream, field, '\t')) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// Samples on [0, 50] with 0 and 50 among them and no value near an inner
// bin edge; counts from tests/reference/sample_histogram.py (numpy).
TEST_F(SampleHistogram, BinCountsEqualNumpys) {
  std::map<std::string, std::vector<std::string>> samples;
  std::map<std::string, std::vector<double>> counts;
  for (const ReferenceRecord& record : readReferenceFile("sample_histogram.txt")) {
    const std::string& n = record.fields.at(1);
    if (record.key() == "values") {
      samples[n].assign(record.fields.begin() + 2, record.fields.end());
    } else {
      counts[n] = record.numbers(2);
    }
  }
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& sample : samples) {
    const std::string& n = sample.first;
    histogram(oneColumn("a", sample.second), {"a"}, 0);
    const std::string report = readFile("h.txt");
    const auto lines = binLines(report);
    const std::vector<double>& expected = counts[n];
    // 25 bins of width 2 for 250 values, 50 of width 1 above; the last bin
    // starts at the maximum.
    const double width = n == "250" ? 2.0 : 1.0;
    ASSERT_EQ(lines.size(), expected.size()) << n;
    for (size_t b = 0; b < lines.size(); ++b) {
      char start[32];
      std::snprintf(start, sizeof start, "%g", b * width);
      EXPECT_EQ(lines[b].at(0), start) << n << " bin " << b;
      EXPECT_EQ(std::stod(lines[b].at(3)), expected[b]) << n << " bin " << b;
    }
    EXPECT_NE(report.find("#INVALID_DATA\t\t\t0\t0\n"), std::string::npos) << n;
  }
}

// 50 bins above 500 values, one per ten values up to 500, and one more:
// every value is counted once.
TEST_F(SampleHistogram, NumberOfBinLines) {
  const std::pair<int, size_t> cases[] = {{9, 1}, {10, 2}, {250, 26}, {499, 50},
                                          {500, 51}, {501, 51}, {1000, 51}};
  for (const auto& c : cases) {
    std::vector<std::string> values;
    for (int i = 0; i < c.first; ++i) values.push_back(std::to_string(0.1 * i));
    histogram(oneColumn("a", values), {"a"}, 0);
    const auto lines = binLines(readFile("h.txt"));
    EXPECT_EQ(lines.size(), c.second) << c.first << " values";
    int total = 0;
    for (const auto& line : lines) total += std::stoi(line.at(3));
    EXPECT_EQ(total, c.first) << c.first << " values";
  }
}

// A range wider than the largest double makes the bin width infinite, one
// narrower than the smallest makes it 0; every value still lands in a bin
// (a bin index from NaN or infinity would write outside the counts).
TEST_F(SampleHistogram, ExtremeRangesKeepEveryValueInABin) {
  struct Case {
    const char* what;
    std::vector<std::string> pair;  // alternating values
    int n;
    std::vector<int> counts;        // per bin line
  };
  const Case cases[] = {
      {"width infinite", {"-1.5e308", "1.5e308"}, 10, {10, 0}},
      {"width 0", {"0", "4.9406564584124654e-324"}, 501,
       [] {
         std::vector<int> c(51, 0);
         c[0] = 251;
         c[50] = 250;
         return c;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> values;
    for (int i = 0; i < c.n; ++i) values.push_back(c.pair[static_cast<size_t>(i % 2)]);
    histogram(oneColumn("a", values), {"a"}, 0);
    EXPECT_EQ(printed, "") << c.what;
    const auto lines = binLines(readFile("h.txt"));
    ASSERT_EQ(lines.size(), c.counts.size()) << c.what;
    for (size_t b = 0; b < lines.size(); ++b) {
      EXPECT_EQ(std::stoi(lines[b].at(3)), c.counts[b]) << c.what << " bin " << b;
    }
  }
}

// A sample that cannot be read, or a parameter it does not hold or holds
// twice: the message, and the report file is not touched.
TEST_F(SampleHistogram, UnusableSamplesLeaveTheReportAlone) {
  const std::string threeColumns = sampleText({"a", "k_m1_", "k[m1]"}, {{"1", "2", "3"}});
  struct Case {
    const char* what;
    std::string sample;  // "" : no sample file
    std::vector<std::string> names;
    std::string printed;
  };
  const Case cases[] = {
      {"no sample file", "", {"a"},
       "[Error]: failed to open data file \"s.txt\".\n"
       "[Error]: Failed to load sample data from file \"s.txt\".\n"},
      {"a header without rows", "a\tb\n", {"a"},
       "[Error]: Failed to load sample data from file \"s.txt\".\n"},
      {"the first parameter not found ends the search", threeColumns, {"a", "q", "r"},
       "[Error]: Parameter \"q\" was not found in the sample file.\n"},
      {"a key found in both forms", threeColumns, {"a", "k[m1]"},
       "[Error]: Parameter \"k[m1]\" was found both with [XX] and _XX_ syntax.\n"},
  };
  for (const Case& c : cases) {
    std::remove("s.txt");
    writeFile("h.txt", "the earlier report\n");
    if (!c.sample.empty()) writeFile("s.txt", c.sample);
    StdoutCapture capture;
    kOSEstimateDistributions("s.txt", c.names, "h.txt", 0);
    EXPECT_EQ(capture.release(), c.printed) << c.what;
    EXPECT_EQ(readFile("h.txt"), "the earlier report\n") << c.what;
  }
}

// The report never replaces the sample it summarises nor a file the caller
// refuses; a report that cannot be created or written is reported, and an
// earlier report stays as it was.
TEST_F(SampleHistogram, ReportsThatCannotBeWritten) {
  const std::string sample = oneColumn("a", counting(4));
  const auto refuseAll = [](const std::string& file) {
    std::printf("refused %s\n", file.c_str());
    return true;
  };
  const auto refuseNone = [](const std::string&) { return false; };
  struct Case {
    const char* what;
    std::string report;
    std::function<bool(const std::string&)> refuses;
    std::string printed;
    std::string afterwards;  // the text of h.txt
  };
  const std::string earlier = "the earlier report\n";
  const std::string written = heading("a") + "1\t4\t2.5\t4\t1\n#INVALID_DATA\t\t\t0\t0\n";
  const Case cases[] = {
      {"the sample file", "s.txt", {},
       "[Error]: \"s.txt\" is an input file and is not overwritten.\n"
       "[Error]: Failed to open output file \"s.txt\".\n", earlier},
      {"the sample file spelt otherwise", "./s.txt", refuseNone,
       "[Error]: \"./s.txt\" is an input file and is not overwritten.\n"
       "[Error]: Failed to open output file \"./s.txt\".\n", earlier},
      {"a file the caller refuses", "h.txt", refuseAll,
       "refused h.txt\n[Error]: Failed to open output file \"h.txt\".\n", earlier},
      {"a file the caller lets through", "h.txt", refuseNone, "", written},
      {"a missing directory", "none/h.txt", {},
       "[Error]: Failed to open output file \"none/h.txt\".\n", earlier},
      {"a full disk", "/dev/full", {}, "[Error]: Failed to write \"/dev/full\".\n", earlier},
  };
  for (const Case& c : cases) {
    writeFile("s.txt", sample);
    writeFile("h.txt", earlier);
    StdoutCapture capture;
    kOSEstimateDistributions("s.txt", {"a"}, c.report, 0, c.refuses);
    EXPECT_EQ(capture.release(), c.printed) << c.what;
    EXPECT_EQ(readFile("s.txt"), sample) << c.what;
    EXPECT_EQ(readFile("h.txt"), c.afterwards) << c.what;
  }
}

}  // namespace
