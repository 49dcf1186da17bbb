// Quantiles, kernel density, loess and the descriptive statistics.
#include "numerics/statistics.h"
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// R and this code compute quantile positions in different orders (R adds a
// fuzz of 4 ulp before flooring); agreement to 1e-9 is far below any step.
const double kRTolerance = 1e-9;
// The pinned values follow the same operations in the same order; only the
// last bits of libm's exp and erf may differ between Python and C++.
const double kPinnedRelTolerance = 1e-12;

double relTol(double reference, double rel) { return rel * std::max(1.0, std::fabs(reference)); }

std::map<std::string, Vec> samplesOf(const std::vector<ReferenceRecord>& records, const std::string& key) {
  std::map<std::string, Vec> samples;
  for (const auto& r : records) {
    if (r.key() == key) samples[r.fields.at(1)] = r.numbers(2);
  }
  return samples;
}

// Points and pinned values of the records "<key> <name> <point> <value>".
void pinnedPoints(const std::vector<ReferenceRecord>& records, const std::string& key,
                  const std::string& name, Vec& points, Vec& values) {
  for (const auto& r : records) {
    if (r.key() == key && r.fields.at(1) == name) {
      points.push_back(r.number(2));
      values.push_back(r.number(3));
    }
  }
}

// ---------------------------------------------------------------- quantile

TEST(Quantile, AgreesWithRForTypesOneAndFourToNine) {
  const auto records = readReferenceFile("quantile_r.txt");  // from quantile_r.R
  const auto samples = samplesOf(records, "sample");
  ASSERT_EQ(samples.size(), 6u);
  int compared = 0;
  for (const auto& r : records) {
    if (r.key() != "q") continue;
    const Vec& x = samples.at(r.fields.at(1));
    const auto type = static_cast<unsigned short>(r.number(2));
    const double p = r.number(3), expected = r.number(4);
    SCOPED_TRACE(r.fields.at(1) + " type " + r.fields.at(2) + " p " + r.fields.at(3));
    EXPECT_NEAR(quantile(x, p, type, false), expected, relTol(expected, kRTolerance));
    Vec sorted = x;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(quantile(sorted, p, type, true), expected, relTol(expected, kRTolerance));
    ++compared;
  }
  EXPECT_EQ(compared, 6 * 7 * 19);
}

TEST(Quantile, FollowsThePositionTableForAllNineTypes) {
  // Types 2 and 3 differ from R's (no averaging, no even-order rule).
  const auto records = readReferenceFile("statistics_pinned.txt");  // from statistics_pinned.py
  const auto samples = samplesOf(records, "qsample");
  int compared = 0;
  for (const auto& r : records) {
    if (r.key() != "quantile") continue;
    const auto type = static_cast<unsigned short>(r.number(2));
    const double p = r.number(3), expected = r.number(4);
    SCOPED_TRACE(r.fields.at(1) + " type " + r.fields.at(2) + " p " + r.fields.at(3));
    EXPECT_NEAR(quantile(samples.at(r.fields.at(1)), p, type, false), expected,
                relTol(expected, kPinnedRelTolerance));
    ++compared;
  }
  EXPECT_EQ(compared, 3 * 9 * 12);
}

TEST(Quantile, EdgeCases) {
  struct Case {
    const char* what;
    Vec values;
    double p;
    unsigned short type;
    bool sorted;
    double expected;
  };
  const Vec four = {1, 2, 3, 4};
  const Case cases[] = {
      {"median of four", four, 0.5, 7, false, 2.5},
      {"p = 0", four, 0.0, 7, false, 1.0},
      {"p = 1", four, 1.0, 7, false, 4.0},
      {"type 6 position below the sample", four, 0.1, 6, false, 1.0},
      {"type 6 position above the last", four, 0.95, 6, false, 4.0},
      {"type 2 interpolates like type 1", four, 0.5, 2, false, 3.0},
      {"type 3 takes the lower element", four, 0.6, 3, false, 2.0},
      {"type 0", four, 0.5, 0, false, 0.0},
      {"type 10", four, 0.5, 10, false, 0.0},
      {"empty", {}, 0.5, 7, false, 0.0},
      {"given order kept when sorted is claimed", {4, 1, 3, 2}, 0.5, 7, true, 2.0},
      {"unsorted input sorted first", {4, 1, 3, 2}, 0.5, 7, false, 2.5},
      {"p below 0", four, -0.5, 7, false, 1.0},
      {"p above 1", four, 1.5, 4, false, 4.0},
      {"p = -inf", four, -kInf, 5, false, 1.0},
      {"p = +inf", four, kInf, 8, false, 4.0},
      {"single element, type 7, infinite p", {5}, kInf, 7, false, 5.0},
      {"single element, type 7, -inf", {5}, -kInf, 7, false, 5.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quantile(c.values, c.p, c.type, c.sorted), c.expected) << c.what;
  }
  for (unsigned short type = 1; type <= 9; ++type) {
    for (double p : {0.0, 0.2, 0.5, 0.77, 1.0}) {
      EXPECT_EQ(quantile({5}, p, type, false), 5.0) << "type " << type << " p " << p;
    }
  }
}

TEST(Quantile, NaNProbabilityGivesNaN) {
  for (unsigned short type = 1; type <= 9; ++type) {
    EXPECT_TRUE(std::isnan(quantile({3, 1, 2}, kNaN, type, false))) << "type " << type;
    EXPECT_TRUE(std::isnan(quantile({3}, kNaN, type, true))) << "type " << type;
  }
}

TEST(Quantile, NaNElementsSortAfterEveryNumber) {
  EXPECT_EQ(quantile({kNaN, 3, 1, 2}, 0.0, 7, false), 1.0);
  EXPECT_EQ(quantile({kNaN, 3, 1, 2}, 0.5, 7, false), 2.5);
  EXPECT_TRUE(std::isnan(quantile({kNaN, 3, 1, 2}, 1.0, 7, false)));

  // Large enough for the sort's partitioning pass: 50 numbers shuffled among
  // 50 NaN still give the numbers in order at the front.
  Vec v;
  for (int i = 0; i < 50; ++i) {
    v.push_back((i * 37) % 50);
    v.push_back(kNaN);
  }
  EXPECT_EQ(quantile(v, 0.0, 7, false), 0.0);
  EXPECT_DOUBLE_EQ(quantile(v, 0.25, 7, false), 24.75);   // position 24.75
  EXPECT_DOUBLE_EQ(quantile(v, 49.0 / 99.0, 7, false), 49.0);
  EXPECT_TRUE(std::isnan(quantile(v, 0.75, 7, false)));
}

// ----------------------------------------------------------------- density

TEST(Density, MatchesPinnedValuesInsideAndOutsideTheDataRange) {
  const auto records = readReferenceFile("statistics_pinned.txt");  // from statistics_pinned.py
  const auto samples = samplesOf(records, "dsample");
  ASSERT_EQ(samples.size(), 2u);
  for (const auto& [name, data] : samples) {
    Vec points, expected;
    pinnedPoints(records, "density", name, points, expected);
    ASSERT_FALSE(points.empty());
    const Vec got = density(data, points);
    ASSERT_EQ(got.size(), points.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], expected[i], std::fabs(expected[i]) * kPinnedRelTolerance + 1e-15)
          << name << " at " << points[i];
    }
  }
}

TEST(Density, IntegratesToAboutOneOverTheDataRange) {
  const Vec data = {2.9, 0.3, 4.4, 1.7, 9.5, 2.2, 6.8, 4.1};
  Vec points;
  const int m = 4000;
  for (int i = 0; i <= m; ++i) points.push_back(0.3 + (9.5 - 0.3) * i / m);
  const Vec d = density(data, points);
  ASSERT_EQ(d.size(), points.size());
  double mass = 0.0;
  for (int i = 0; i < m; ++i) mass += 0.5 * (d[i] + d[i + 1]) * (points[i + 1] - points[i]);
  // The grid mass is 1 by the rectangle rule, which counts both end values
  // whole; the trapezoid over [lo, hi] misses half of them (about 1.3e-3).
  EXPECT_NEAR(mass, 1.0 - 0.5 * (d.front() + d.back()) * (9.5 - 0.3) / 511, 1e-4);
}

TEST(Density, EmptyResults) {
  EXPECT_TRUE(density({1, 1, 1, 1}, {0.5, 1.0}).empty());  // zero interquartile range
  EXPECT_TRUE(density({1, 2, 3}, {}).empty());
  EXPECT_TRUE(density({}, {1.0}).empty());
  // A NaN in the data makes every grid value NaN, which leaves no mass.
  EXPECT_TRUE(density({1, kNaN, 3, 7, 2}, {2.0}).empty());
}

TEST(Density, ExtremePointsStayOnTheEndSegments) {
  const Vec data = {2.9, 0.3, 4.4, 1.7, 9.5, 2.2, 6.8, 4.1};
  const Vec d = density(data, {kNaN, 100.0, 200.0, 1e6, -100.0, -200.0, -1e6, kInf, -kInf, 1e308, -1e308});
  ASSERT_EQ(d.size(), 11u);
  EXPECT_TRUE(std::isnan(d[0]));
  // Far points lie on the straight continuations of the end segments.
  const double slopeHigh = (d[2] - d[1]) / 100.0;
  EXPECT_NEAR(d[3], d[2] + slopeHigh * (1e6 - 200.0), 1e-9 * std::fabs(d[3]));
  const double slopeLow = (d[5] - d[4]) / -100.0;
  EXPECT_NEAR(d[6], d[5] + slopeLow * (-1e6 + 200.0), 1e-9 * std::fabs(d[6]));
  // Infinite and huge points: defined, and on the same side as their line.
  for (size_t i = 7; i < d.size(); ++i) EXPECT_FALSE(std::isnan(d[i])) << i;
  EXPECT_EQ(std::signbit(d[7]), std::signbit(slopeHigh));
  EXPECT_EQ(std::signbit(d[8]), !std::signbit(slopeLow));
}

// ------------------------------------------------------------------- loess

TEST(Loess, MatchesPinnedValuesWithTiesAndPointsOutsideTheRange) {
  const auto records = readReferenceFile("statistics_pinned.txt");  // from statistics_pinned.py
  std::map<std::string, double> spans;
  std::map<std::string, Vec> xs, ys;
  for (const auto& r : records) {
    if (r.key() == "lsample") {
      spans[r.fields.at(1)] = r.number(2);
      xs[r.fields.at(1)] = r.numbers(3);
    } else if (r.key() == "ly") {
      ys[r.fields.at(1)] = r.numbers(2);
    }
  }
  ASSERT_EQ(spans.size(), 2u);
  for (const auto& [name, span] : spans) {
    Vec at, expected;
    pinnedPoints(records, "loess", name, at, expected);
    ASSERT_FALSE(at.empty());
    const Vec got = loess(&xs.at(name), &ys.at(name), &at, span);
    ASSERT_EQ(got.size(), at.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // The weighted sums cancel in D; allow a few more digits than elsewhere.
      EXPECT_NEAR(got[i], expected[i], relTol(expected[i], 1e-10)) << name << " at " << at[i];
    }
  }
}

TEST(Loess, ReproducesAStraightLineAnywhere) {
  Vec x, y;
  for (int i = 0; i < 15; ++i) {
    x.push_back(0.5 * i * i);
    y.push_back(-3.0 * x.back() + 7.0);
  }
  const Vec at = {-10.0, 0.0, 3.3, 50.0, 98.0, 150.0};
  for (double span : {0.3, 0.75, 1.0, 5.0}) {
    const Vec got = loess(&x, &y, &at, span);
    ASSERT_EQ(got.size(), at.size());
    for (size_t i = 0; i < at.size(); ++i) {
      EXPECT_NEAR(got[i], -3.0 * at[i] + 7.0, 1e-9 * std::max(1.0, std::fabs(at[i]))) << "span " << span;
    }
  }
}

TEST(Loess, SingularWindowsGiveNaN) {
  const Vec x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Vec y = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9};
  // span * n = 1: two points at most, one of them with weight 0 (or both
  // with weight 0 midway, or a single point at distance 0).
  const Vec at = {3.3, 3.5, 3.0, 0.0, 12.0};
  for (double v : loess(&x, &y, &at, 0.1)) EXPECT_TRUE(std::isnan(v));
  // All x equal: no slope to fit.
  const Vec same = {2, 2, 2, 2};
  const Vec ys = {1, 2, 3, 4};
  const Vec at2 = {2.0, 5.0};
  for (double v : loess(&same, &ys, &at2, 1.0)) EXPECT_TRUE(std::isnan(v));
}

TEST(Loess, DegenerateArgumentsStayInsideTheVectors) {
  const Vec x = {1, 2, 3, 4, 5, 6};
  const Vec y = {1, 4, 9, 16, 25, 36};
  const Vec shortY = {1, 4, 9};
  const Vec at = {2.5, 4.0, kNaN};
  EXPECT_TRUE(loess(&x, &y, nullptr, 0.5).empty());
  const Vec empty;
  for (double v : loess(&empty, &empty, &at, 0.5)) EXPECT_TRUE(std::isnan(v));
  for (double span : {-1.0, kNaN, 1e300, kInf}) {
    EXPECT_EQ(loess(&x, &y, &at, span).size(), at.size()) << span;
  }
  // A huge span keeps the whole sample.
  const Vec whole = loess(&x, &y, &at, 1e300);
  EXPECT_DOUBLE_EQ(whole[0], loess(&x, &y, &at, 1.0)[0]);
  EXPECT_TRUE(std::isnan(whole[2]));
  EXPECT_EQ(loess(&x, &shortY, &at, 1.0).size(), at.size());
}

// ---------------------------------------------------- descriptive statistics

TEST(DescriptiveStatistics, NaNAndInfinityCases) {
  using Fn = double (*)(const std::vector<double>*);
  struct Case {
    const char* name;
    Fn fn;
    Vec v;
    double expected;  // NaN: the result must be NaN
  };
  const Case cases[] = {
      {"min", min, {3, -kInf, 1, kNaN, kInf}, 1.0},
      {"min", min, {kNaN, kInf}, DBL_MAX},
      {"min", min, {}, DBL_MAX},
      {"max", max, {3, -kInf, 1, kNaN, kInf}, 3.0},
      {"max", max, {kNaN, -kInf}, -DBL_MAX},
      {"sum", sum, {}, 0.0},
      {"sum", sum, {1, kNaN, 2}, 3.0},
      {"sum", sum, {1, kInf, kNaN}, kInf},
      {"sumsquares", sumsquares, {1, kNaN, -2}, 5.0},
      {"sumsquares", sumsquares, {-kInf}, kInf},
      {"average", average, {}, kNaN},
      {"average", average, {kNaN, kNaN}, kNaN},
      {"average", average, {1, kNaN, 3}, 2.0},
      {"average", average, {1, -kInf}, -kInf},
      {"variance", variance, {1, kNaN, 3}, 1.5},  // rescaled by n / valid: 2 * 3 / 4
      {"variance", variance, {1, 2, 3, 4}, 5.0 / 3.0},
      {"variance", variance, {7}, kNaN},
      {"variance", variance, {}, 0.0},
      {"variance", variance, {kNaN, kNaN}, 0.0},
      {"variance", variance, {kNaN, 4}, 0.0},  // one valid of two: no spread
  };
  for (const Case& c : cases) {
    const double got = c.fn(&c.v);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << " gave " << got;
    } else {
      EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
    }
  }
}

TEST(DescriptiveStatistics, NullVectorCountsAsEmpty) {
  EXPECT_EQ(min(nullptr), DBL_MAX);
  EXPECT_EQ(sum(nullptr), 0.0);
  EXPECT_TRUE(std::isnan(average(nullptr)));
  EXPECT_EQ(variance(nullptr), 0.0);
  EXPECT_EQ(covariance(nullptr, nullptr, 0), 0.0);
}

TEST(DescriptiveStatistics, AverageFromAStartIndex) {
  const Vec v = {1, kNaN, 5, 7};
  EXPECT_DOUBLE_EQ(average(&v, 0), 13.0 / 3.0);
  EXPECT_DOUBLE_EQ(average(&v, 1), 6.0);
  EXPECT_DOUBLE_EQ(average(&v, 3), 7.0);
  EXPECT_DOUBLE_EQ(average(&v, -2), 13.0 / 3.0);
  EXPECT_TRUE(std::isnan(average(&v, 4)));
  EXPECT_TRUE(std::isnan(average(&v, 100)));
}

TEST(DescriptiveStatistics, CorrelationCentresOnWholeVectorMeans) {
  const Vec a = {1, 2, 3}, twice = {2, 4, 6}, constant = {5, 5, 5}, falling = {3, 2, 1};
  EXPECT_DOUBLE_EQ(correlation(&a, &twice), 1.0);
  EXPECT_DOUBLE_EQ(correlation(&a, &falling), -1.0);
  EXPECT_EQ(correlation(&a, &constant), 0.0);
  // The mean of b includes the 100 whose partner is NaN: sxx = 2,
  // syy = 26^2 + 24^2 + 22^2 = 1736, sxy = 26 - 22 = 4.
  const Vec withNaN = {1, 2, 3, kNaN}, b = {2, 4, 6, 100};
  EXPECT_DOUBLE_EQ(correlation(&withNaN, &b), 4.0 / std::sqrt(2.0 * 1736.0));
  // Different lengths: the longer vector's mean covers all of it (3).
  const Vec longer = {1, 2, 3, 4, 5};
  EXPECT_DOUBLE_EQ(correlation(&a, &longer), 2.0 / std::sqrt(10.0));
}

TEST(DescriptiveStatistics, CovarianceTakesEachMeanFromStartToItsOwnEnd) {
  const Vec a = {1, 2, 3};
  EXPECT_DOUBLE_EQ(covariance(&a, &a, 0), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(covariance(&a, &a, 1), 0.25);
  // Means include elements whose partner is NaN: ma = 2, mb = 14/3; the
  // pairs 0 and 1 give (-1)(-2/3) + 0 = 2/3, divided by 2 pairs.
  const Vec x = {1, 2, 3, kNaN}, y = {4, 2, kNaN, 8};
  EXPECT_DOUBLE_EQ(covariance(&x, &y, 0), 1.0 / 3.0);
  const Vec empty, allNaN = {kNaN, kNaN};
  EXPECT_EQ(covariance(&empty, &a, 0), 0.0);
  EXPECT_EQ(covariance(&a, &a, 3), 0.0);
  EXPECT_EQ(covariance(&a, &a, 50), 0.0);
  EXPECT_EQ(covariance(&allNaN, &a, 0), 0.0);
}

TEST(DescriptiveStatistics, FilterFunctionsShareOneSignature) {
  using Fn = double (*)(const std::vector<double>*);
  const Fn fns[] = {average, variance, min, max, sumsquares, sum};
  const Vec v = {1, 2, 3};
  const double expected[] = {2.0, 1.0, 1.0, 3.0, 14.0, 6.0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(fns[i](&v), expected[i]) << i;
}

// ------------------------------------------------------ dnorm, interpolate

TEST(Dnorm, StandardNormalDensity) {
  EXPECT_DOUBLE_EQ(dnorm(0.0), 0.3989422804014327);
  EXPECT_DOUBLE_EQ(dnorm(1.0), 0.24197072451914337);
  EXPECT_DOUBLE_EQ(dnorm(-2.0), 0.05399096651318806);
}

TEST(Interpolate, StraightLineAndDegenerateSegments) {
  EXPECT_DOUBLE_EQ(interpolate(2.0, 0.0, 0.0, 4.0, 8.0), 4.0);
  EXPECT_DOUBLE_EQ(interpolate(-1.0, 0.0, 1.0, 1.0, 3.0), -1.0);  // extrapolated
  EXPECT_DOUBLE_EQ(interpolate(6.0, 1.0, 5.0, 3.0, 5.0), 5.0);
  EXPECT_EQ(interpolate(2.0, 1.0, 5.0, 1.0, 7.0), 0.0);  // x1 = x2, x elsewhere
  // x1 = x2 = x: no line through the two points.
  EXPECT_TRUE(std::isnan(interpolate(1.0, 1.0, 5.0, 1.0, 7.0)));
}

}  // namespace
