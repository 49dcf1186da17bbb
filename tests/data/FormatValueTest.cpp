// The number format of the table files, which writes what printf writes with
// "%0.9lg" without calling it: compared with snprintf on the cases where the
// choice of form, the rounding or the exponent is decided, on ties and common
// magnitudes, and on a million random doubles of every exponent.
#include "data/formatValue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string formatted(double value) {
  char text[kFormattedValueMax];
  return std::string(text, formatValue(value, text));
}

std::string printed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.9lg", value);
  return text;
}

// The values at which the format decides something, at every decimal
// exponent of double: each power of ten with its neighbours, and the values
// just below it whose rounding to 9 digits does or does not carry into it
// (9.99999999|49 and 9.99999999|51 times the power).
std::vector<double> decisiveValues() {
  std::vector<double> values;
  for (int e = -324; e <= 308; ++e) {
    const double power = std::pow(10.0, e);
    for (double v : {power, 9.9999999949 * power, 9.9999999951 * power, 9.999999995 * power,
                     1.000000005 * power, 1.2345678949 * power, 1.2345678951 * power}) {
      if (!std::isfinite(v)) continue;
      values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL)});
    }
  }
  return values;
}

// Every value formats as snprintf prints it; the first few that do not are
// shown.
void expectPrintfText(const std::vector<double>& values) {
  int mismatches = 0;
  for (double v : values) {
    if (formatted(v) != printed(v) && ++mismatches <= 10) {
      ADD_FAILURE() << formatted(v) << " instead of " << printed(v);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

}  // namespace

TEST(FormatValue, WritesTheTableFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333"},
      {1e-5, "1e-05"},
      {1e-4, "0.0001"},
      {0.000123456789, "0.000123456789"},
      {123456789.0, "123456789"},
      {999999999.4, "999999999"},
      {999999999.5, "1e+09"},  // the exponent after rounding decides the form
      {1234567890.0, "1.23456789e+09"},
      {9.9999999951e-5, "0.0001"},
      {9.9999999949e-5, "9.99999999e-05"},
      {100.0, "100"},
      {2.5e-300, "2.5e-300"},
      {1e100, "1e+100"},
      {0.0, "0"},
      {-0.0, "-0"},
      {DBL_MAX, "1.79769313e+308"},
      {-DBL_MAX, "-1.79769313e+308"},
      {DBL_MIN, "2.22507386e-308"},
      {DBL_TRUE_MIN, "4.94065646e-324"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatted(c.value), c.text) << printed(c.value);
    EXPECT_EQ(formatted(c.value), printed(c.value));
  }
}

TEST(FormatValue, EqualsPrintfAtEveryDecision) {
  std::vector<double> values = decisiveValues();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  values.insert(values.end(), {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN / 3, DBL_MIN,
                               DBL_MAX, -DBL_MAX, HUGE_VAL, -HUGE_VAL, nan, -nan});
  expectPrintfText(values);
}

TEST(FormatValue, EqualsPrintfOnTiesAndCommonMagnitudes) {
  // Values exactly half way between two 9-digit results (the tie goes to the
  // even digit), and a million values spread evenly over the magnitudes that
  // tables hold, 1e-30 to 1e30, of both signs.
  std::vector<double> values;
  for (long k = 100000000; k < 100000000 + 100000; k += 7) {
    values.insert(values.end(), {k + 0.5, k * 10.0 + 5.0, (k * 10.0 + 5.0) / 1024.0});
  }
  std::mt19937_64 draws(30);
  std::uniform_real_distribution<double> decade(-30.0, 30.0);
  for (int i = 0; i < 500000; ++i) {
    const double v = std::pow(10.0, decade(draws));
    values.insert(values.end(), {v, -v});
  }
  expectPrintfText(values);
}

TEST(FormatValue, EqualsPrintfOnRandomDoubles) {
  // Random bit patterns: every exponent (subnormals, infinities and NaNs
  // included) is as likely as any other, as are the digits.
  std::mt19937_64 bits(20240522);
  std::vector<double> values(1000000);
  for (double& v : values) {
    const std::uint64_t pattern = bits();
    std::memcpy(&v, &pattern, sizeof v);
  }
  expectPrintfText(values);
}
