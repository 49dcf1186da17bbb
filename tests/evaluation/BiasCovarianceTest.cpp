// The bias covariance routines against dense NumPy inverses of the matrices
// they stand for (tests/reference/bias_covariance.py), the guards for minors
// that overflow and determinants that underflow, the windowed posterior and
// the random one-step draws.
#include "evaluation/biasCovariance.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Matrix entries agree with the dense reference to 1e-10 of the reference's
// largest entry (the tridiagonal formulas and a dense inverse round apart).
const double kMatrixTolerance = 1e-10;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<ReferenceRecord> reference() {
  static const std::vector<ReferenceRecord> records = readReferenceFile("bias_covariance.txt");
  return records;
}

// The record of that key and id (field 1); fails the test when there is none.
const ReferenceRecord* find(const std::string& key, const std::string& id) {
  static const std::vector<ReferenceRecord> records = reference();
  for (const ReferenceRecord& r : records) {
    if (r.key() == key && r.fields.size() > 1 && r.fields[1] == id) return &r;
  }
  ADD_FAILURE() << "no reference record " << key << " " << id;
  return nullptr;
}

double pinned(const std::string& name) {
  const ReferenceRecord* r = find("pinned", name);
  return r != nullptr ? r->number(2) : kNaN;
}

// An n x n matrix stored row by row from field `first` on.
Eigen::MatrixXd matrixFrom(const ReferenceRecord& r, size_t first, int n) {
  const std::vector<double> v = r.numbers(first);
  EXPECT_EQ(v.size(), static_cast<size_t>(n) * n) << r.key();
  Eigen::MatrixXd M(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) M(i, j) = v.at(static_cast<size_t>(i) * n + j);
  return M;
}

void expectMatrixNear(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, const std::string& what) {
  ASSERT_EQ(actual.rows(), expected.rows()) << what;
  ASSERT_EQ(actual.cols(), expected.cols()) << what;
  const double tolerance = kMatrixTolerance * expected.cwiseAbs().maxCoeff();
  for (Eigen::Index i = 0; i < expected.rows(); ++i)
    for (Eigen::Index j = 0; j < expected.cols(); ++j)
      EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << what << " (" << i << "," << j << ")";
}

bool allNaN(const Eigen::MatrixXd& M) { return M.array().isNaN().all(); }

// Settings of a window: sigma_b2, beta, kappa, z, sigma_e2, kappa_e.
struct Settings {
  double sigmaB2, beta, kappa, z, sigmaE2, kappaE;
};

// A "window" or "inflated" record: fields from `first` on are z, sigma_b2,
// beta, kappa, sigma_e2, kappa_e, then the inputs.
void readWindow(const ReferenceRecord& r, size_t first, Settings* s, std::vector<double>* u) {
  const std::vector<double> v = r.numbers(first);
  *s = {v[1], v[2], v[3], v[0], v[4], v[5]};
  u->assign(v.begin() + 6, v.end());
}

// ---- the window matrices --------------------------------------------------------

TEST(BiasCovariance, WindowMatricesMatchDenseInverses) {
  int windows = 0;
  for (const ReferenceRecord& r : reference()) {
    if (r.key() != "window") continue;
    ++windows;
    const std::string id = r.fields[1];
    SCOPED_TRACE("window " + id);
    Settings s;
    std::vector<double> u;
    readWindow(r, 3, &s, &u);
    const int n = static_cast<int>(u.size());
    ASSERT_EQ(n, static_cast<int>(r.number(2)));

    expectMatrixNear(bias::makeSigmaBMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z), matrixFrom(*find("S", id), 2, n),
                     "S");
    expectMatrixNear(bias::generalInverseOUCovarMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z),
                     matrixFrom(*find("Q", id), 2, n), "Q");
    expectMatrixNear(bias::makeVarBRealizationMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE),
                     matrixFrom(*find("V", id), 2, n), "V");
    double logDet = kNaN;
    const Eigen::MatrixXd P =
        bias::makeCovarMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE, &logDet);
    expectMatrixNear(P, matrixFrom(*find("P", id), 2, n), "P");
    const double expected = find("logdetP", id)->number(2);
    EXPECT_NEAR(logDet, expected, 1e-10 * std::max(1.0, std::fabs(expected)));
    // Where det P is an ordinary number, the sum of log pivots is its log.
    EXPECT_NEAR(logDet, std::log(P.determinant()), 1e-12 * std::max(1.0, std::fabs(logDet)));
    // Without a pointer the same matrix comes back.
    EXPECT_EQ(bias::makeCovarMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE, nullptr), P);
  }
  EXPECT_EQ(windows, 36);  // n = 1 .. 12, three exponents each: the whole reference was read
}

TEST(BiasCovariance, PinnedWindowValues) {
  const std::vector<double> u = {0.5, 1, 2, 0};
  const Settings s = {0.8, 0.7, 0.3, 0.5, 0.2, 0.4};
  const Eigen::MatrixXd S = bias::makeSigmaBMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z);
  const Eigen::MatrixXd Q = bias::generalInverseOUCovarMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z);
  double logDet = kNaN;
  const Eigen::MatrixXd P = bias::makeCovarMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE, &logDet);
  struct Case {
    const char* name;
    double actual, quoted;
  };
  const Case cases[] = {{"S22", S(2, 2), 0.915069},  {"S03", S(0, 3), 0.0987917}, {"Q01", Q(0, 1), -0.788578},
                        {"P00", P(0, 0), 1.09986},   {"logdetP", logDet, -0.452323}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.actual, pinned(c.name), 1e-12 * std::fabs(pinned(c.name)));
    EXPECT_NEAR(c.actual, c.quoted, 6e-7 * std::fabs(c.quoted));  // the six digits quoted for the model
  }
}

TEST(BiasCovariance, OneStepWindows) {
  // n = 1: S holds sigma_b2 + g^2 (the running variance decays from sigma_b2
  // and gets one jump), Q its reciprocal; [a] inverts to [1/a].
  const std::vector<double> u = {2.0};
  const double s = 0.8 + std::pow(0.3, 1.5) * 2.0 * std::pow(0.3, 1.5) * 2.0;
  EXPECT_NEAR(bias::makeSigmaBMatrix(u, 0.8, 0.7, 0.3, 0.5)(0, 0), s, 1e-14);
  EXPECT_NEAR(bias::generalInverseOUCovarMatrix(u, 0.8, 0.7, 0.3, 0.5)(0, 0), 1 / s, 1e-14);
  Eigen::MatrixXd T(1, 1);
  T << -4.0;
  EXPECT_EQ(bias::generalInvertTridiagonal(T)(0, 0), -0.25);
}

TEST(BiasCovariance, TridiagonalInverseMatchesDenseInverse) {
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const std::string id = std::to_string(n);
    Eigen::MatrixXd T = matrixFrom(*find("tridiagonal", id), 3, n);
    const Eigen::MatrixXd expected = matrixFrom(*find("tridiagonal_inverse", id), 2, n);
    expectMatrixNear(bias::generalInvertTridiagonal(T), expected, "inverse");
    // Entries off the three central diagonals are never read.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (std::abs(i - j) > 1) T(i, j) = kNaN;
    expectMatrixNear(bias::generalInvertTridiagonal(T), expected, "inverse, band only");
  }
}

// ---- overflowing minors and underflowing determinants ---------------------------

TEST(BiasCovariance, SmallVariancesInvertUntilTheMinorsOverflow) {
  // The minors of Sigma_E^-1 + Q grow like (2e8)^i: 37 steps still invert,
  // at 38 the leading minor overflows and the literal quotients would give a
  // finite, wrong inverse (log det P 699.986 instead of 673.646).
  const std::vector<double> u37(37, 0.0);
  double logDet = kNaN;
  const Eigen::MatrixXd V37 = bias::makeVarBRealizationMatrix(u37, 1e-8, 10, 0, 0, 1e-8, 0);
  expectMatrixNear(V37, matrixFrom(*find("V37", "0"), 2, 37), "V, 37 steps");
  bias::makeCovarMatrix(u37, 1e-8, 10, 0, 0, 1e-8, 0, &logDet);
  EXPECT_NEAR(logDet, pinned("logdetP_37_small"), 1e-10 * std::fabs(pinned("logdetP_37_small")));
  EXPECT_NEAR(logDet, 655.918742, 1e-6);

  const std::vector<double> u38(38, 0.0);
  EXPECT_TRUE(allNaN(bias::makeVarBRealizationMatrix(u38, 1e-8, 10, 0, 0, 1e-8, 0)));
  const Eigen::MatrixXd P38 = bias::makeCovarMatrix(u38, 1e-8, 10, 0, 0, 1e-8, 0, &logDet);
  EXPECT_TRUE(allNaN(P38));
  EXPECT_TRUE(std::isnan(logDet));
}

TEST(BiasCovariance, LogDeterminantStaysFiniteWhereTheDeterminantUnderflows) {
  // 40 steps of variance 1e8: P is an ordinary matrix, but det P is about
  // 1e-332, below the smallest double, so log(det P) would be -inf.
  const std::vector<double> u(40, 0.0);
  double logDet = kNaN;
  const Eigen::MatrixXd P = bias::makeCovarMatrix(u, 1e8, 10, 0, 0, 1e8, 0, &logDet);
  EXPECT_TRUE(P.allFinite());
  EXPECT_EQ(P.determinant(), 0.0);
  EXPECT_NEAR(logDet, pinned("logdetP_40_large"), 1e-12 * std::fabs(pinned("logdetP_40_large")));
  EXPECT_NEAR(logDet, -764.553117, 1e-6);
}

TEST(BiasCovariance, LogDeterminantKeepsTrackOfTheSign) {
  struct Case {
    const char* what;
    std::vector<double> u;
    double sigmaB2, beta, kappa, sigmaE2, kappaE;
    double expected;  // NaN: log(det P) of Eigen's determinant
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // A big first jump makes S(0,1) exceed S(1,1) + noise: the LU swaps the
      // rows of P, and a negative pivot times the swap's sign is positive.
      {"rows swapped", {3.0, 0.0}, 1.0, 0.1, 1.0, 0.01, 0.0, kNaN},
      // S + Sigma_E = 1 - 2 < 0: P = -1, a negative determinant.
      {"negative noise variance", {0.0}, 1.0, 1.0, 0.0, -2.0, 0.0, kNaN},
      // A noise variance that overflows gives that step no precision: a zero
      // row and column, a zero pivot.
      {"infinite noise variance", {1.0, 1e200}, 1.0, 1.0, 0.0, 0.5, 1e200, -inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double logDet = 0.0;
    const Eigen::MatrixXd P = bias::makeCovarMatrix(c.u, c.sigmaB2, c.beta, c.kappa, 0.0, c.sigmaE2, c.kappaE, &logDet);
    if (std::isnan(c.expected)) {
      const double literal = std::log(P.determinant());
      if (std::isnan(literal)) {
        EXPECT_TRUE(std::isnan(logDet)) << logDet;
      } else {
        EXPECT_NEAR(logDet, literal, 1e-12 * std::max(1.0, std::fabs(literal)));
        Eigen::PartialPivLU<Eigen::MatrixXd> lu(P);
        EXPECT_NE(lu.permutationP().indices()[0], 0);  // the case does swap
      }
    } else {
      EXPECT_EQ(logDet, c.expected);
    }
  }
}

// ---- the windowed posterior -----------------------------------------------------

TEST(BiasCovariance, InflatedPosteriorMatchesWindowsBuiltInNumpy) {
  int cases = 0;
  for (const ReferenceRecord& r : reference()) {
    if (r.key() != "inflated") continue;
    ++cases;
    const std::string id = r.fields[1];
    const int n = static_cast<int>(r.number(2));
    const int K = static_cast<int>(r.number(3));
    SCOPED_TRACE("n " + std::to_string(n) + ", K " + std::to_string(K));
    Settings s;
    std::vector<double> u;
    readWindow(r, 4, &s, &u);
    StdoutCapture capture;
    const Eigen::MatrixXd R =
        bias::inflatedVarBRealization(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE, K);
    const std::string printed = capture.release();
    expectMatrixNear(R, matrixFrom(*find("inflated_R", id), 2, n), "R");
    // An even window shorter than the series warns once per call.
    EXPECT_EQ(printed, K < n && K % 2 == 0 ? "[Warning]: Matrix inflation requires odd size.\n" : "");
    if (K >= n) {
      EXPECT_EQ(R, bias::makeVarBRealizationMatrix(u, s.sigmaB2, s.beta, s.kappa, s.z, s.sigmaE2, s.kappaE));
    }
    if (K == n - 1) {
      // No middle window: outside the two corner blocks everything is 0.
      EXPECT_EQ(R(0, n - 1), 0.0);
      EXPECT_EQ(R(n - 1, 0), 0.0);
    }
  }
  EXPECT_EQ(cases, 10);
}

// ---- one-step variances and draws ----------------------------------------------

TEST(BiasCovariance, StepVariances) {
  struct Case {
    const char* what;
    double actual, expected;
  };
  const Case cases[] = {
      {"g, z = 0, negative x", bias::g(-2, 3, 0), -6},
      {"g, z = 1", bias::g(2, 3, 1), 12},
      {"g, z = -0 counts as 0", bias::g(-2, 3, -0.0), -6},
      {"jump: sigma_b2 (1 - e^-2beta) + g^2", bias::jumpVarianceOfB(2, 0.5, 0.5, 1, 2),
       2 * (1 - std::exp(-1.0)) + 0.25},
      {"noise: input first", bias::varianceOfE(2, 0.5, 3), 36.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(c.actual, c.expected);
  }
  // A negative kappa to a fractional power is no number.
  EXPECT_TRUE(std::isnan(bias::g(-2, 3, 0.5)));
}

// A deviate source that returns mean + sd and counts its calls.
int deviatesDrawn = 0;
double meanPlusSd(double mean, double sd) {
  ++deviatesDrawn;
  return mean + sd;
}

TEST(BiasCovariance, StepsDrawOneDeviateOfTheirSpread) {
  deviatesDrawn = 0;
  bias::setDeviateSource(&meanPlusSd);
  const double ou = bias::makeOUStep(2, 4, 1);
  const double noise = bias::makeNoiseStep(0.5, 2, 3);  // sigma_e2 first, then the input
  bias::setDeviateSource(nullptr);
  EXPECT_DOUBLE_EQ(ou, 2 * std::exp(-1.0) + 2);
  EXPECT_DOUBLE_EQ(noise, std::sqrt(36.5));
  EXPECT_EQ(deviatesDrawn, 2);

  // The real source: the process-wide generator moves on between calls.
  srand(25);
  EXPECT_NE(bias::makeNoiseStep(0.5, 2, 3), bias::makeNoiseStep(0.5, 2, 3));
}

TEST(BiasCovariance, OUStepDrawsHaveTheJumpSpread) {
  // 1e5 draws: the standard error of the sample standard deviation is
  // sd / sqrt(2e5), 0.22 %, so 3 % is more than 13 standard errors.
  const int draws = 100000;
  const double v = 2.5;
  srand(24);
  double sum = 0, sumSquares = 0;
  for (int i = 0; i < draws; ++i) {
    const double x = bias::makeOUStep(0, v, 0.7);
    sum += x;
    sumSquares += x * x;
  }
  const double mean = sum / draws;
  const double sd = std::sqrt((sumSquares - draws * mean * mean) / (draws - 1));
  EXPECT_NEAR(sd, std::sqrt(v), 0.03 * std::sqrt(v));
  EXPECT_NEAR(mean, 0.0, 6 * std::sqrt(v / draws));
}

}  // namespace
