// Normal-distribution functions, normal and truncated-normal deviates,
// Box-Cox transforms and square matrices.
#include "numerics/normal.h"
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Deciles of the standard normal distribution (scipy.stats.norm.ppf).
const double kNormalDeciles[9] = {-1.2815515655446004, -0.8416212335729143, -0.5244005127080407,
                                  -0.2533471031357997, 0.0, 0.2533471031357997,
                                  0.5244005127080407, 0.8416212335729143, 1.2815515655446004};
// Chi-square with 9 degrees of freedom exceeds this with probability 0.001.
const double kChiSquare9At999 = 27.877;

double chiSquareAgainstDeciles(const std::vector<double>& z) {
  int counts[10] = {0};
  for (double v : z) {
    int bin = 0;
    while (bin < 9 && v >= kNormalDeciles[bin]) ++bin;
    ++counts[bin];
  }
  const double expected = z.size() / 10.0;
  double chi = 0.0;
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

// ------------------------------------------------ pnorm, lpnorm, inverse

TEST(NormalFunctions, MatchPinnedValues) {
  const auto records = readReferenceFile("statistics_pinned.txt");  // from statistics_pinned.py
  int pn = 0, lp = 0, inv = 0;
  for (const auto& r : records) {
    const double arg = r.key() == "pnorm" || r.key() == "lpnorm" || r.key() == "inverse" ? r.number(1) : 0;
    if (r.key() == "pnorm") {
      // The ten-digit divisor shifts pnorm(1) by about 1e-11: 1e-13 tells them apart.
      EXPECT_NEAR(pnorm(arg), r.number(2), 1e-13) << "pnorm " << arg;
      ++pn;
    } else if (r.key() == "lpnorm") {
      EXPECT_NEAR(lpnorm(arg), r.number(2), 1e-12 * std::fabs(r.number(2))) << "lpnorm " << arg;
      ++lp;
    } else if (r.key() == "inverse") {
      EXPECT_NEAR(NormalCDFInverse(arg), r.number(2), 1e-13 * std::max(1.0, std::fabs(r.number(2))))
          << "inverse " << arg;
      ++inv;
    }
  }
  EXPECT_EQ(pn, 6);
  EXPECT_EQ(lp, 9);
  EXPECT_EQ(inv, 10);
  EXPECT_EQ(pnorm(0.0), 0.5);
  EXPECT_EQ(NormalCDFInverse(0.5), -1.0100667546808495e-07);
}

TEST(NormalFunctions, LpnormSwitchesToItsTailFormBelowMinusFour) {
  EXPECT_DOUBLE_EQ(lpnorm(-4.0), std::log(pnorm(-4.0)));
  EXPECT_NEAR(lpnorm(-4.0), -10.36, 0.005);
  EXPECT_NEAR(lpnorm(std::nextafter(-4.0, -5.0)), -10.37, 0.005);
  // Far in the tail it stays finite where log(pnorm) is already -inf.
  EXPECT_EQ(std::log(pnorm(-20.0)), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(lpnorm(-20.0)));
}

// Where erfc underflows (x below about -37.5) the tail form takes log erfc
// from its asymptotic series: finite, decreasing, and the value of the exact
// formula (R's log normal tail, from lpnorm_tail.R) to 1e-12.
TEST(NormalFunctions, LpnormStaysFiniteWhereErfcUnderflows) {
  const auto records = readReferenceFile("lpnorm_tail.txt");
  ASSERT_FALSE(records.empty());
  double previous = 0.0;
  for (const auto& r : records) {
    const double x = r.number(1);
    SCOPED_TRACE(x);
    const double value = lpnorm(x);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, r.number(2), 1e-12 * std::fabs(r.number(2)));
    EXPECT_LT(value, previous);  // the records run down the tail
    previous = value;
  }

  // The switch: the last x whose erfc is still a normal number, found by
  // bisection. The two forms meet there without a visible step.
  const auto erfcIsNormal = [](double x) { return std::erfc(-x / 1.414213562) >= DBL_MIN; };
  double inside = -30.0, outside = -40.0;
  ASSERT_TRUE(erfcIsNormal(inside));
  ASSERT_FALSE(erfcIsNormal(outside));
  while (std::nextafter(inside, outside) != outside) {
    const double middle = inside + (outside - inside) / 2;
    (erfcIsNormal(middle) ? inside : outside) = middle;
  }
  const double before = lpnorm(inside), after = lpnorm(outside);
  EXPECT_LT(after, before);
  EXPECT_LT((before - after) / std::fabs(before), 1e-12);

  // Up to the switch the tail form is computed as it always was, bit for bit.
  for (const double x : {-4.0000000001, -5.0, -8.0, -20.0, -37.5, inside}) {
    EXPECT_EQ(lpnorm(x), (std::log(0.5) - x * x / 2.0 + std::log(std::erfc(-x / 1.414213562)) - 2.0) /
                             1.964)
        << x;
  }
}

TEST(NormalFunctions, InverseOutsideTheOpenUnitInterval) {
  for (double p : {0.0, 1.0, -0.1, 1.5, -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(NormalCDFInverse(p), DBL_MAX) << p;
  }
  EXPECT_TRUE(std::isnan(NormalCDFInverse(kNaN)));
  EXPECT_DOUBLE_EQ(NormalCDFInverse(0.5), RationalApproximation(std::sqrt(2.0 * std::log(2.0))));
}

// ------------------------------------------------------ random deviates

TEST(Urand, IsRandOverTwoToThe31) {
  std::srand(7);
  const int r = std::rand();
  std::srand(7);
  EXPECT_EQ(urand(), r / 2147483648.0);
  std::srand(8);
  for (int i = 0; i < 100000; ++i) {
    const double u = urand();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(Invnormdist, DrawsFollowTheNormalDistribution) {
  std::srand(12345);
  std::vector<double> z;
  for (int i = 0; i < 100000; ++i) z.push_back((invnormdist(2.0, 3.0) - 2.0) / 3.0);
  EXPECT_LT(chiSquareAgainstDeciles(z), kChiSquare9At999);
  EXPECT_EQ(invnormdist(-4.5, 0.0), -4.5);
}

TEST(SamplerKernel, TakesCountMeansOutputAndStandardDeviations) {
  double means[3] = {10.0, -20.0, 300.0};
  double sds[3] = {0.5, 2.0, 0.0};
  double out[3] = {0, 0, 0};
  std::srand(99);
  samplerKernel(3, means, out, sds);
  std::srand(99);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], invnormdist(means[i], sds[i])) << i;
  EXPECT_EQ(out[2], 300.0);
  samplerKernel(0, means, out, sds);  // nothing to draw
}

// Counts how far rand() advanced during f by replaying the seed.
template <class F>
bool consumedNoDraw(F f) {
  std::srand(4242);
  f();
  const int next = std::rand();
  std::srand(4242);
  return std::rand() == next;
}

TEST(Rtnorm, TenThousandsOfDrawsStayInsideTheirBounds) {
  struct Case {
    const char* what;
    bool hasLo, hasHi;
    double lo, hi;
  };
  const Case cases[] = {
      {"[0, 0.001]", true, true, 0.0, 0.001},
      {"[3, 3.5]", true, true, 3.0, 3.5},
      {"[-50, -40]", true, true, -50.0, -40.0},
      {"[40, 50]", true, true, 40.0, 50.0},
      {"[1, 1]", true, true, 1.0, 1.0},
      {"[1.5, inf)", true, false, 1.5, 0.0},
      {"(-inf, -1.5]", false, true, 0.0, -1.5},
      {"(-inf, 0.1]", false, true, 0.0, 0.1},
      {"[6, inf)", true, false, 6.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double lo = c.lo, hi = c.hi;
    std::srand(2024);
    for (int i = 0; i < 100000; ++i) {
      const double x = rtnorm(0.0, 1.0, c.hasLo ? &lo : nullptr, c.hasHi ? &hi : nullptr);
      if (c.hasLo) {
        ASSERT_GE(x, lo) << "draw " << i;
      }
      if (c.hasHi) {
        ASSERT_LE(x, hi) << "draw " << i;
      }
      ASSERT_TRUE(std::isfinite(x)) << "draw " << i;
      if (c.hasLo && c.hasHi && lo == hi) {
        ASSERT_EQ(x, 1.0);
      }
    }
  }
}

TEST(Rtnorm, FarTailsAnswerWithTheBoundNearerTheMean) {
  double lo = -50, hi = -40;
  EXPECT_EQ(rtnorm(0.0, 1.0, &lo, &hi), -40.0);
  lo = 40, hi = 50;
  EXPECT_EQ(rtnorm(0.0, 1.0, &lo, &hi), 40.0);
  EXPECT_EQ(rtnorm(0.0, 1.0, &lo, nullptr), 40.0);
  hi = -45;
  EXPECT_EQ(rtnorm(0.0, 1.0, nullptr, &hi), -45.0);
  // A standard deviation of 0 off the bounds: both probabilities are 1.
  lo = 1, hi = 2;
  EXPECT_EQ(rtnorm(0.0, 0.0, &lo, &hi), 1.0);
  // ... and inside them the draw is the mean itself.
  lo = -1, hi = 1;
  EXPECT_EQ(rtnorm(0.0, 0.0, &lo, &hi), 0.0);
}

TEST(Rtnorm, UndefinedInputsGiveNaNWithoutDrawing) {
  double lo = 1.0, hi = 2.0, nanBound = kNaN, atMean = 3.0;
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(kNaN, 1.0, &lo, &hi))); }));
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(0.0, kNaN, &lo, &hi))); }));
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(0.0, 1.0, &nanBound, &hi))); }));
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(0.0, 1.0, nullptr, &nanBound))); }));
  // sd = 0 with a bound at the mean: (bound - mean)/sd is 0/0.
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(3.0, 0.0, &atMean, nullptr))); }));
  EXPECT_TRUE(consumedNoDraw([&] { EXPECT_TRUE(std::isnan(rtnorm(3.0, 0.0, &lo, &atMean))); }));
  // A draw does consume the generator.
  EXPECT_FALSE(consumedNoDraw([&] { rtnorm(0.0, 1.0, &lo, &hi); }));
}

TEST(Rtnorm, DrawsFollowTheTruncatedDistribution) {
  // Mean of the standard normal truncated to [a, b]:
  // (phi(a) - phi(b)) / (Phi(b) - Phi(a)).
  auto phi = [](double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); };
  auto Phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  struct Case {
    double lo, hi;
  };
  // The quantile approximation is good to 4.5e-4; the sample mean of 1e5
  // draws varies by less than 4e-3 / sqrt(1e5) * sd.
  for (const Case& c : {Case{3.0, 3.5}, Case{-1.0, 2.0}, Case{1.0, 60.0}}) {
    double lo = c.lo, hi = c.hi;
    std::srand(77);
    double mean = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) mean += rtnorm(5.0, 2.0, &lo, &hi) / n;
    const double a = (c.lo - 5.0) / 2.0, b = (c.hi - 5.0) / 2.0;
    const double expected = 5.0 + 2.0 * (phi(a) - phi(b)) / (Phi(b) - Phi(a));
    EXPECT_NEAR(mean, expected, 0.01) << "[" << c.lo << ", " << c.hi << "]";
  }
  // Untruncated: a standard normal sample.
  std::srand(31);
  std::vector<double> z;
  for (int i = 0; i < 100000; ++i) z.push_back(rtnorm(0.0, 1.0, nullptr, nullptr));
  // The approximation bends the deciles by up to 4.5e-4; with 1e4 draws per
  // bin that adds well under 1 to the statistic.
  EXPECT_LT(chiSquareAgainstDeciles(z), kChiSquare9At999);
}

TEST(Rtnorm, ReversedBoundsStillSpanOneInterval) {
  double lo = 2.0, hi = 1.0;
  std::srand(5);
  for (int i = 0; i < 1000; ++i) {
    const double x = rtnorm(0.0, 1.0, &lo, &hi);
    ASSERT_GE(x, 1.0);
    ASSERT_LE(x, 2.0);
  }
}

// ----------------------------------------------------------------- Box-Cox

TEST(BoxCox, EdgeTable) {
  struct Case {
    const char* what;
    bool inverse;
    double lambda1, lambda2, arg;
    double expected;
    bool err;
  };
  const Case cases[] = {
      {"lambda1 = 1 is a shift", false, 1.0, 2.0, 3.0, 5.0, false},
      {"lambda1 = 1 inverse", true, 1.0, 2.0, 5.0, 3.0, false},
      {"lambda1 = 1 keeps a non-positive y", false, 1.0, 0.0, -5.0, -5.0, false},
      {"square root", false, 0.5, 0.0, 4.0, 2.0, false},
      {"square root inverse", true, 0.5, 0.0, 2.0, 4.0, false},
      {"y <= 0 uses DBL_MIN", false, 0.5, 0.0, -1.0, (std::sqrt(DBL_MIN) - 1.0) / 0.5, true},
      {"log", false, 0.0, 1.0, std::exp(2.0) - 1.0, 2.0, false},
      {"log of 0 uses DBL_MIN", false, 0.0, 0.0, 0.0, std::log(DBL_MIN), true},
      {"log inverse", true, 0.0, 1.0, 0.0, 0.0, false},
      {"square", false, 2.0, 0.0, 3.0, 4.0, false},
      {"square inverse", true, 2.0, 0.0, 4.0, 3.0, false},
      {"negative base, integer exponent", true, 0.5, 0.0, -4.0, 1.0, false},
      {"negative base, fractional exponent", true, 0.3, 0.0, -4.0, 0.0, true},
      {"zero base, negative exponent", true, -1.0, 0.0, 1.0, 0.0, true},
      {"negative lambda1", true, -0.5, 0.0, 1.0, 4.0, false},
      {"negative lambda1 forward", false, -0.5, 0.0, 4.0, 1.0, false},
      {"shift subtracted on the way back", true, 0.5, 3.0, 2.0, 1.0, false},
  };
  for (const Case& c : cases) {
    bool err = false;
    const double got = c.inverse ? boxcox_retransform(c.lambda1, c.lambda2, c.arg, &err)
                                 : boxcox_transform(c.lambda1, c.lambda2, c.arg, &err);
    EXPECT_DOUBLE_EQ(got, c.expected) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    // Without a flag the value is the same and nothing is written.
    const double noFlag = c.inverse ? boxcox_retransform(c.lambda1, c.lambda2, c.arg, nullptr)
                                    : boxcox_transform(c.lambda1, c.lambda2, c.arg, nullptr);
    EXPECT_EQ(noFlag, got) << c.what;
  }
  EXPECT_NEAR(boxcox_transform(0.5, 0.0, -1.0, nullptr), -2.0, 1e-100);
}

TEST(BoxCox, ErrorFlagIsNeverReset) {
  bool err = true;
  EXPECT_DOUBLE_EQ(boxcox_transform(0.5, 0.0, 4.0, &err), 2.0);
  EXPECT_TRUE(err);
  EXPECT_DOUBLE_EQ(boxcox_retransform(0.5, 0.0, 2.0, &err), 4.0);
  EXPECT_TRUE(err);
  // A series of calls: one bad value among good ones leaves the flag set.
  err = false;
  for (double x : {1.0, 2.0, -3.0, 4.0}) boxcox_transform(0.25, 0.0, x, &err);
  EXPECT_TRUE(err);
}

// ---------------------------------------------------------------- matrices

TEST(Matrix, AllocatesZerosAndReleases) {
  EXPECT_EQ(AllocMatrix(0), nullptr);
  EXPECT_EQ(AllocMatrix(-3), nullptr);
  DeleteMatrix(nullptr, 5);

  double** m = AllocMatrix(3);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], 0.0);
  }
  m[2][2] = 7.0;  // rows are distinct and writable
  EXPECT_EQ(m[1][2], 0.0);
  DeleteMatrix(m, 3);

  // A row released earlier by its owner (set to null) is skipped.
  double** partial = AllocMatrix(2);
  delete[] partial[1];
  partial[1] = nullptr;
  DeleteMatrix(partial, 2);

  double** one = AllocMatrix(1);
  EXPECT_EQ(one[0][0], 0.0);
  DeleteMatrix(one, 1);
}

}  // namespace
