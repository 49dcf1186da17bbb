// The series files of DO_SERIES and DO_PRED_SERIES: the line format with
// its single-precision rounding, and failures.
#include "analyses/kOSSeriesFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

TEST(SeriesFileRounding, ValuesBecomeTheNearestFloat) {
  const double aboveMax = static_cast<double>(FLT_MAX) * (1 + 1e-9);  // below half a last place
  const double halfPlace = std::ldexp(1.0, 103);
  const std::pair<double, double> cases[] = {
      {0.1, static_cast<double>(0.1f)},
      {75.28, 75.27999877929688},
      {123456789.0, 123456792.0},
      {1e-50, 0.0},
      {-1e-50, -0.0},
      {FLT_MAX, FLT_MAX},
      // Beyond the float range: the largest float up to half its last place,
      // infinity from there on.
      {aboveMax, FLT_MAX},
      {-aboveMax, -FLT_MAX},
      {static_cast<double>(FLT_MAX) + halfPlace, HUGE_VAL},
      {1e39, HUGE_VAL},
      {-DBL_MAX, -HUGE_VAL},
      {HUGE_VAL, HUGE_VAL},
  };
  for (const auto& c : cases) {
    const double rounded = kOSSeriesFile::toSinglePrecision(c.first);
    EXPECT_EQ(rounded, c.second) << c.first;
    EXPECT_EQ(std::signbit(rounded), std::signbit(c.second)) << c.first;
  }
  EXPECT_TRUE(std::isnan(kOSSeriesFile::toSinglePrecision(NAN)));
}

class SeriesFile : public TempDirTest {};

TEST_F(SeriesFile, OneTabSeparatedLinePerCallInSixDecimals) {
  {
    kOSSeriesFile file;
    ASSERT_TRUE(file.open("series_Y.txt"));
    file.appendLine({0.1, 1.0 / 3.0, 123456789.0, -2.5});
    file.appendLine({1e39, 75.28, -HUGE_VAL, -1e-7, 0.0000005, 0.0000015, -FLT_MAX});
    file.appendLine({7});
    file.close();
  }
  EXPECT_EQ(readFile("series_Y.txt"),
            "0.100000\t0.333333\t123456792.000000\t-2.500000\n"
            "inf\t75.279999\t-inf\t-0.000000\t0.000000\t0.000002\t"
            "-340282346638528859811704183484516925440.000000\n"
            "7.000000\n");
}

TEST_F(SeriesFile, OpeningEmptiesTheFileAndFailsWithoutAMessage) {
  writeFile("series_Y.txt", "left from an earlier run\n");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  StdoutCapture capture;
  kOSSeriesFile file;
  EXPECT_FALSE(file.open("folder"));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.handle(), nullptr);
  file.appendLine({1});
  file.close();
  ASSERT_TRUE(file.open("series_Y.txt"));
  EXPECT_NE(file.handle(), nullptr);
  file.close();
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(readFile("series_Y.txt"), "");
}

TEST_F(SeriesFile, AFailedWriteIsReportedOnce) {
  StdoutCapture capture;
  {
    kOSSeriesFile file;
    ASSERT_TRUE(file.open("/dev/full"));
    // More than the stream's buffer, so that writes fail before the close.
    const std::vector<double> values(4000, 1.0);
    for (int k = 0; k < 5; ++k) file.appendLine(values);
  }  // closed by the destructor
  EXPECT_EQ(capture.release(), "[Error]: Failed to write \"/dev/full\".\n");
}

}  // namespace
