// The sample file of the samplers: the column form of parameter keys, the
// header and row formats, the blocks in which rows reach the file, and
// write failures.
#include "analyses/kOSSampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

TEST(ReplaceParentheses, OnlyTheFirstOpeningAndTheFirstClosingBracketChange) {
  const std::pair<std::string, std::string> cases[] = {
      {"k[M1]", "k_M1_"},
      {"k", "k"},
      {"a[b][c]", "a_b_[c]"},
      {"x]y[", "x_y_"},
      {"Pw@0[m1]", "Pw@0_m1_"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceParentheses(c.first), c.second) << c.first;
}

class SampleFile : public TempDirTest {};

TEST_F(SampleFile, HeaderAndRowsInTheirFormats) {
  kOSSampleFile file;
  ASSERT_TRUE(file.open("s.txt"));
  file.writeHeader({"Pw@0[m1]", "k", "a[b][c]"});
  file.appendRow(0, {100.5, 0.1, 1e-08}, 8.56356, 1.0, 0.25, false, 0);
  file.appendRow(7, {-2.0, 3.0, 1e20}, -12.5, 0.4, 0.999, true, 28);
  file.close();
  EXPECT_EQ(readFile("s.txt"),
            "step\tPw@0_m1_\tk\ta_b_[c]\tEvaluation\talpha\tp\tburn_in\tacception\n"
            "0\t100.5\t0.1\t1e-08\t8.563560\t1.000000\t0.250000\t0\t0%\n"
            "7\t-2\t3\t1e+20\t-12.500000\t0.400000\t0.999000\t1\t28%\n");
}

// Six digits would cut a narrow posterior to a few distinct values: every
// value reads back as the double that was sampled.
TEST_F(SampleFile, ParameterValuesReadBackExactly) {
  const std::vector<double> values = {100.41256012345678, 0.30670912345678913, 1.0 / 3.0,
                                      -2.5e-300,          123456789.0,         4.9e-324};
  kOSSampleFile file;
  ASSERT_TRUE(file.open("s.txt"));
  file.writeHeader({"a", "b", "c", "d", "e", "f"});
  file.appendRow(0, values, 1.0, 1.0, 0.5, true, 0);
  file.close();
  const std::string text = readFile("s.txt");
  const char* cursor = text.c_str() + text.find('\n') + 1;
  std::strtol(cursor, const_cast<char**>(&cursor), 10);
  for (double value : values) {
    char* end = nullptr;
    EXPECT_EQ(std::strtod(cursor, &end), value);
    cursor = end;
  }
  // Plain values keep the text "%g" gives them.
  EXPECT_NE(text.find("\t123456789\t"), std::string::npos) << text;
}

// Rows wait in memory and go to the file in blocks of 10240 characters or
// more, so that a long run is not one write per row.
TEST_F(SampleFile, RowsReachTheFileInBlocksOfAtLeast10240Characters) {
  kOSSampleFile file;
  ASSERT_TRUE(file.open("s.txt"));
  file.writeHeader({"a"});
  const std::string header = "step\ta\tEvaluation\talpha\tp\tburn_in\tacception\n";
  std::string expected = header;
  size_t onDisk = 0;
  int blocks = 0;
  for (int row = 0; row < 1000; ++row) {
    char line[64];
    snprintf(line, sizeof line, "%d\t%g\t1.000000\t1.000000\t0.500000\t%c\t50%%\n", row, 0.5 * row,
             row > 10 ? '1' : '0');
    expected += line;
    file.appendRow(row, {0.5 * row}, 1.0, 1.0, 0.5, row > 10, 50);
    file.writeFullBlock();
    const std::string now = readFile("s.txt");
    if (now.size() != onDisk) {
      ++blocks;
      EXPECT_GE(now.size() - std::max(onDisk, header.size()), kOSSampleFile::kBlockSize) << row;
      onDisk = now.size();
    }
    // Whole rows only, and never a block's worth left waiting.
    EXPECT_EQ(now, expected.substr(0, onDisk)) << row;
    EXPECT_EQ(file.pendingText(), expected.substr(std::max(onDisk, header.size()))) << row;
    EXPECT_LT(file.pendingText().size(), kOSSampleFile::kBlockSize) << row;
  }
  EXPECT_GE(blocks, 2);
  file.close();
  EXPECT_EQ(readFile("s.txt"), expected);
}

TEST_F(SampleFile, AFailedWriteIsReportedOnce) {
  StdoutCapture capture;
  {
    kOSSampleFile file;
    ASSERT_TRUE(file.open("/dev/full"));
    file.writeHeader({"a"});
    for (int row = 0; row < 3000; ++row) {
      file.appendRow(row, {1.0}, 1.0, 1.0, 0.5, true, 0);
      file.writeFullBlock();
    }
  }  // the destructor writes the rest and closes
  EXPECT_EQ(capture.release(), "[Error]: Failed to write \"/dev/full\".\n");
}

TEST_F(SampleFile, AFileThatCannotBeCreatedIsNotOpen) {
  StdoutCapture capture;
  kOSSampleFile file;
  EXPECT_FALSE(file.open("nosuchdir/s.txt"));
  EXPECT_FALSE(file.isOpen());
  file.appendRow(0, {1.0}, 1.0, 1.0, 0.5, true, 0);
  file.close();
  EXPECT_EQ(capture.release(), "");
}

}  // namespace
