// Covariance matrices of chain records, Cholesky factors, multivariate normal
// draws and matrix files.
#include "analyses/covarianceMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numerics/kOSRandomNormalGenerator.h"
#include "support/TempDirTest.h"

namespace {

using Series = std::vector<std::vector<double>>;

Eigen::MatrixXd matrix2(double a, double b, double c, double d) {
  Eigen::MatrixXd m(2, 2);
  m << a, b, c, d;
  return m;
}

void expectNear(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, double tolerance) {
  ASSERT_EQ(actual.rows(), expected.rows());
  ASSERT_EQ(actual.cols(), expected.cols());
  for (Eigen::Index i = 0; i < actual.rows(); ++i) {
    for (Eigen::Index j = 0; j < actual.cols(); ++j) {
      EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << i << "," << j;
    }
  }
}

TEST(CovarMatrix, CovariancesFromAStartPosition) {
  struct Case {
    Series series;
    int start;
    Eigen::MatrixXd expected;
  };
  const Case cases[] = {
      // Divided by the number of pairs, not one less.
      {{{1, 2, 3, 4}, {2, 4, 6, 8}}, 0, matrix2(1.25, 2.5, 2.5, 5)},
      {{{9, 9, 1, 3}, {0, 0, 3, 1}}, 2, matrix2(1, -1, -1, 1)},
      // Nothing left from the start on: zeros.
      {{{1, 2}, {3, 5}}, 2, matrix2(0, 0, 0, 0)},
      {{{1, 2}, {3, 5}}, 7, matrix2(0, 0, 0, 0)},
      // A pair with a NaN is skipped; each mean is of its own series.
      {{{1, NAN, 3}, {1, 5, 3}}, 0, matrix2(1, 1, 1, 8.0 / 3.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    expectNear(covarMatrix(c.series, c.start), c.expected, 1e-12);
  }
  // The stored points 1 ... 7 of one parameter from position 3: (4 .. 7).
  EXPECT_NEAR(covarMatrix({{1, 2, 3, 4, 5, 6, 7}}, 3)(0, 0), 1.25, 1e-15);
}

// Correlations are clamped to +-sqrt(q); the variances stay, so a pair in
// lockstep still gives a matrix that factorises.
TEST(CovarMatrix2, ClampsCorrelationsNotVariances) {
  const double clamped = std::sqrt(0.95 * 1.25 * 5.0);  // 2.436699
  struct Case {
    Series series;
    double q;
    Eigen::MatrixXd expected;
  };
  const Case cases[] = {
      {{{1, 2, 3, 4}, {2, 4, 6, 8}}, 0.95, matrix2(1.25, clamped, clamped, 5)},
      {{{1, 2, 3, 4}, {8, 6, 4, 2}}, 0.95, matrix2(1.25, -clamped, -clamped, 5)},
      // q above 1 (or NaN) allows every correlation: the plain covariances.
      {{{1, 2, 3, 4}, {2, 4, 6, 8}}, 2.0, matrix2(1.25, 2.5, 2.5, 5)},
      {{{1, 2, 3, 4}, {2, 4, 6, 8}}, NAN, matrix2(1.25, 2.5, 2.5, 5)},
      // A correlation below the clamp is left alone (rho = 0.8).
      {{{1, 2, 3, 4}, {1, 3, 2, 4}}, 0.95, matrix2(1.25, 1.0, 1.0, 1.25)},
      // A series without spread: no correlation, variance 0.
      {{{1, 2, 3, 4}, {3, 3, 3, 3}}, 0.95, matrix2(1.25, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    expectNear(covarMatrix2(c.series, c.q), c.expected, 1e-12);
  }
  EXPECT_NEAR(clamped, 2.436699, 5e-7);
  // The clamped pair factorises, with L22^2 = 5 - 0.95 * 5 = 0.25.
  const Eigen::MatrixXd L = choleskyDecomposition(cases[0].expected);
  ASSERT_EQ(L.rows(), 2);
  EXPECT_NEAR(L(1, 1) * L(1, 1), 0.25, 1e-12);
}

TEST(CholeskyDecomposition, LowerFactorOrNothing) {
  const Eigen::MatrixXd L = choleskyDecomposition(matrix2(4, 2, 2, 3));
  expectNear(L, matrix2(2, 0, 1, std::sqrt(2.0)), 1e-15);
  EXPECT_NEAR(L(1, 1), 1.414214, 5e-7);

  Eigen::MatrixXd withNaN = matrix2(4, 2, 2, 3);
  withNaN(1, 0) = NAN;
  const Eigen::MatrixXd refused[] = {
      matrix2(1, 2, 2, 1),            // indefinite
      matrix2(1, 1, 1, 1),            // singular
      matrix2(1, 1, 1, 1 + 1e-15),    // singular but for rounding
      Eigen::MatrixXd::Identity(2, 3),
      withNaN,
      matrix2(INFINITY, 0, 0, 1),
      Eigen::MatrixXd(),
  };
  for (const Eigen::MatrixXd& m : refused) {
    EXPECT_EQ(choleskyDecomposition(m).size(), 0) << m;
  }
}

TEST(MultivariateNormal, MeanPlusFactorTimesDraws) {
  const Eigen::MatrixXd L = choleskyDecomposition(matrix2(4, 2, 2, 3));
  const std::vector<double> x = multivariateNormal(L, {1, 1}, {0, 0});
  ASSERT_EQ(x.size(), 2u);
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_NEAR(x[1], 2.414214, 5e-7);
  EXPECT_EQ(multivariateNormal(L, {1, 1}, {10, 20}), (std::vector<double>{12, 20 + x[1]}));

  // Sizes that do not agree give nothing.
  EXPECT_TRUE(multivariateNormal(L, {1, 1, 1}, {0, 0}).empty());
  EXPECT_TRUE(multivariateNormal(L, {1, 1}, {0}).empty());
  EXPECT_TRUE(multivariateNormal(Eigen::MatrixXd(), {1}, {0}).empty());
  EXPECT_TRUE(multivariateNormal(Eigen::MatrixXd::Ones(2, 3), {1, 1}, {0, 0}).empty());
}

// Draws through the factor have the covariance it was made from. Seeded; the
// tolerance of 0.1 is at least 7.9 standard errors of a sample covariance of
// 2 x 10^5 draws (the largest, of entry (0,0), is sqrt(2 * 16 / 2e5) = 0.0126).
TEST(MultivariateNormal, DrawsHaveTheFactorsCovariance) {
  const Eigen::MatrixXd sigma = matrix2(4, 2, 2, 3);
  const Eigen::MatrixXd L = choleskyDecomposition(sigma);
  kOSRandomNormalGenerator normal(0.0, 1.0, 0);
  normal.reseed(20240611u);
  const int count = 200000;
  Series draws(2);
  std::vector<double> z(2), x;
  for (int k = 0; k < count; ++k) {
    z[0] = normal.generate();
    z[1] = normal.generate();
    x = multivariateNormal(L, z, {5, -5});
    draws[0].push_back(x[0]);
    draws[1].push_back(x[1]);
  }
  expectNear(covarMatrix(draws, 0), sigma, 0.1);
}

class MatrixFile : public TempDirTest {};

TEST_F(MatrixFile, SavedInGFormAndReadBack) {
  Eigen::MatrixXd m(1, 2);
  m << 0.25, 1.5e-07;
  ASSERT_TRUE(SaveMatrix(m, "m.txt"));
  EXPECT_EQ(readFile("m.txt"), "1\n2\n0.25\t1.5e-07\t\n");
  EXPECT_EQ(LoadMatrix("m.txt"), m);

  // Six significant digits.
  const Eigen::MatrixXd third = matrix2(1.0 / 3.0, 0.1, 0.1, 12345.678);
  ASSERT_TRUE(SaveMatrix(third, "m.txt"));
  EXPECT_EQ(LoadMatrix("m.txt"), matrix2(0.333333, 0.1, 0.1, 12345.7));

  ASSERT_TRUE(SaveMatrix(Eigen::MatrixXd(), "m.txt"));
  EXPECT_EQ(readFile("m.txt"), "0\n0\n");
  EXPECT_EQ(LoadMatrix("m.txt").size(), 0);

  // A file that cannot be written leaves the old one.
  EXPECT_FALSE(SaveMatrix(m, "nosuchdir/m.txt"));
}

TEST_F(MatrixFile, DamagedFilesGiveAnEmptyMatrix) {
  struct Case {
    const char* text;
    Eigen::Index rows;  // of the empty result
  };
  const Case cases[] = {
      {"-1\n2\n1 2\n", 0},
      {"2\n-2\n", 0},
      {"1001\n1000\n1\n", 0},          // more than 10^6 entries
      {"2000000\n", 0},               // rows without columns, but too many
      {"0\n2000000\n", 0},
      {"2\n2\n1\t2\t\n3\t\n", 0},      // an entry missing
      {"1\n2\n1\tx\t\n", 0},           // an entry that is no number
      {"1\n2\n1\t2.5kg\t\n", 0},
      {"x\n2\n", 0},                   // a count that is no number is 0
      {"2.0\n2\n1 2 3 4\n", 0},
      {"3\n", 3},                      // only the row count: no columns
      {"", 0},
  };
  for (const Case& c : cases) {
    writeFile("m.txt", c.text);
    const Eigen::MatrixXd m = LoadMatrix("m.txt");
    EXPECT_EQ(m.size(), 0) << c.text;
    EXPECT_EQ(m.rows(), c.rows) << c.text;
  }
  EXPECT_EQ(LoadMatrix("missing.txt").size(), 0);
  // Entries may be spread over lines in any way.
  writeFile("m.txt", "2 2 1 2\n3\n4");
  EXPECT_EQ(LoadMatrix("m.txt"), matrix2(1, 2, 3, 4));
}

}  // namespace
