#include "evaluation/biasCovariance.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "kernel/physicalMemory.h"
#include "numerics/normal.h"

namespace bias {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

DeviateSource deviateSource = &invnormdist;

// 0 until first asked: then the physical memory, or a test's limit.
double memoryLimit = 0.0;

// The three central diagonals of S: diagonal[i] = S(i, i) from the running
// variance, upper[i] = S(i, i+1) = S(i+1, i) = S(i, i) * exp(-beta).
void sigmaBDiagonals(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                     Eigen::VectorXd& diagonal, Eigen::VectorXd& upper) {
  diagonal.resize(n);
  upper.resize(n > 0 ? n - 1 : 0);
  const double decay = std::exp(-beta);
  const double decay2 = std::exp(-2.0 * beta);
  double w = sigma_b2;  // stationary variance one step before the window
  for (int i = 0; i < n; ++i) {
    w = decay2 * w + jumpVarianceOfB(sigma_b2, beta, kappa, z, u[i]);
    diagonal[i] = w;
    if (i + 1 < n) upper[i] = w * decay;
  }
}

// Q = S^-1 from the central diagonals of S. On return diagonal holds Q(i, i)
// and offDiagonal Q(i, i+1) = Q(i+1, i); upper (S's) is left as it was. First
// the off-diagonal entries, each from the 2 x 2 block of S it sits in; then
// the diagonal, so that row i of Q times column i of S gives 1.
void invertOUDiagonals(Eigen::VectorXd& diagonal, const Eigen::VectorXd& upper, Eigen::VectorXd& offDiagonal) {
  const int n = static_cast<int>(diagonal.size());
  offDiagonal.resize(upper.size());
  for (int i = 1; i < n; ++i) {
    const double sOff = upper[i - 1];
    offDiagonal[i - 1] = sOff / (sOff * sOff - diagonal[i - 1] * diagonal[i]);
  }
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    if (i > 0) s += upper[i - 1] * offDiagonal[i - 1];
    if (i < n - 1) s += upper[i] * offDiagonal[i];
    diagonal[i] = (1.0 - s) / diagonal[i];
  }
}

// Inverse of the tridiagonal matrix with diagonal a, upper diagonal b and
// lower diagonal c into X (n x n, every entry written).
void invertTridiagonal(const Eigen::VectorXd& a, const Eigen::VectorXd& b, const Eigen::VectorXd& c,
                       Eigen::VectorXd& theta, Eigen::VectorXd& phi, Eigen::MatrixXd& X) {
  const int n = static_cast<int>(a.size());
  X.resize(n, n);
  if (n == 0) return;
  // theta[i]: leading minor of order i; phi[i]: trailing minor from row i
  // (1-based) to n, with phi[n + 1] = 1.
  theta.resize(n + 1);
  phi.resize(n + 2);
  theta[0] = 1.0;
  theta[1] = a[0];
  for (int i = 2; i <= n; ++i) theta[i] = a[i - 1] * theta[i - 1] - b[i - 2] * c[i - 2] * theta[i - 2];
  phi[n + 1] = 1.0;
  phi[n] = a[n - 1];
  for (int i = n - 1; i >= 1; --i) phi[i] = a[i - 1] * phi[i + 1] - b[i - 1] * c[i - 1] * phi[i + 2];

  // The minors grow like the diagonal to the power of their order. Once they
  // overflow, the quotients below turn into zeros and infinities that look
  // like a finite inverse but are not one: no value is better than a wrong one.
  if (!std::isfinite(theta[n]) || !std::isfinite(phi[1])) {
    X.setConstant(kNaN);
    return;
  }
  for (int r = 0; r < n; ++r) {
    // Upper triangle and diagonal of row r: products b[r] .. b[col-1].
    double product = 1.0;
    const double rowFactor = theta[r] / theta[n];
    for (int col = r; col < n; ++col) {
      if (col > r) product *= b[col - 1];
      const double sign = ((r + col) % 2 == 0) ? 1.0 : -1.0;
      X(r, col) = sign * product * rowFactor * phi[col + 2];
    }
  }
  for (int col = 0; col < n; ++col) {
    // Lower triangle of column col: products c[col] .. c[row-1].
    double product = 1.0;
    const double colFactor = theta[col] / theta[n];
    for (int row = col + 1; row < n; ++row) {
      product *= c[row - 1];
      const double sign = ((row + col) % 2 == 0) ? 1.0 : -1.0;
      X(row, col) = sign * product * colFactor * phi[row + 2];
    }
  }
}

// Sigma_E^-1 + Q, the tridiagonal precision of the bias given the residuals,
// into the workspace's three diagonals (symmetric: lower = upper).
void posteriorPrecision(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                        double sigma_e2, double kappa_e, Workspace& ws) {
  sigmaBDiagonals(u, n, sigma_b2, beta, kappa, z, ws.diagonal, ws.lower);
  invertOUDiagonals(ws.diagonal, ws.lower, ws.upper);
  ws.noisePrecision.resize(n);
  for (int i = 0; i < n; ++i) {
    ws.noisePrecision[i] = 1.0 / varianceOfE(u[i], sigma_e2, kappa_e);
    ws.diagonal[i] += ws.noisePrecision[i];
  }
  ws.lower = ws.upper;  // symmetric
}

// The sign of the LU's row permutation, by sorting a copy of it with swaps
// (Eigen's own permutation determinant allocates a buffer on every call).
int permutationSign(const Eigen::PartialPivLU<Eigen::MatrixXd>& lu, Eigen::VectorXi& scratch) {
  scratch = lu.permutationP().indices();
  int sign = 1;
  for (Eigen::Index i = 0; i < scratch.size(); ++i) {
    while (scratch[i] != i) {
      std::swap(scratch[i], scratch[scratch[i]]);
      sign = -sign;
    }
  }
  return sign;
}

// log det from an LU factorisation, as the sum of log |U_ii| with the sign of
// the determinant tracked.
double logDeterminant(Workspace& ws) {
  const Eigen::MatrixXd& factors = ws.lu.matrixLU();
  double sum = 0.0;
  bool negative = permutationSign(ws.lu, ws.permutation) < 0;
  bool zero = false;
  for (Eigen::Index i = 0; i < factors.rows(); ++i) {
    const double pivot = factors(i, i);
    if (std::isnan(pivot)) return kNaN;
    if (pivot == 0.0) zero = true;
    if (pivot < 0.0) negative = !negative;
    sum += std::log(std::fabs(pivot));
  }
  if (zero) return -std::numeric_limits<double>::infinity();
  if (negative) return kNaN;
  return sum;
}

}  // namespace

double g(double x, double y, double z) {
  if (z == 0.0) return x * y;
  return std::pow(x, z + 1.0) * y;
}

double jumpVarianceOfB(double sigma_b2, double beta, double kappa, double z, double u) {
  const double input = g(kappa, u, z);
  return sigma_b2 * (1.0 - std::exp(-2.0 * beta)) + input * input;
}

double varianceOfE(double x, double sigma_e2, double kappa_e) {
  const double input = x * kappa_e;
  return sigma_e2 + input * input;
}

Eigen::MatrixXd makeSigmaBMatrix(const std::vector<double>& u, double sigma_b2, double beta, double kappa,
                                 double z) {
  const int n = static_cast<int>(u.size());
  Eigen::MatrixXd S = Eigen::MatrixXd::Zero(n, n);
  const double decay = std::exp(-beta);
  const double decay2 = std::exp(-2.0 * beta);
  double w = sigma_b2;
  for (int i = 0; i < n; ++i) {
    w = decay2 * w + jumpVarianceOfB(sigma_b2, beta, kappa, z, u[i]);
    S(i, i) = w;
    for (int j = i + 1; j < n; ++j) {
      S(j, i) = S(j - 1, i) * decay;
      S(i, j) = S(i, j - 1) * decay;
    }
  }
  return S;
}

Eigen::MatrixXd generalInverseOUCovarMatrix(const std::vector<double>& u, double sigma_b2, double beta,
                                            double kappa, double z) {
  const int n = static_cast<int>(u.size());
  Eigen::VectorXd diagonal, sUpper, qUpper;
  sigmaBDiagonals(u.data(), n, sigma_b2, beta, kappa, z, diagonal, sUpper);
  invertOUDiagonals(diagonal, sUpper, qUpper);
  Eigen::MatrixXd Q = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) {
    Q(i, i) = diagonal[i];
    if (i + 1 < n) Q(i, i + 1) = Q(i + 1, i) = qUpper[i];
  }
  return Q;
}

Eigen::MatrixXd makeSigmaEInverse(const std::vector<double>& u, double sigma_e2, double kappa_e) {
  const int n = static_cast<int>(u.size());
  Eigen::MatrixXd E = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) E(i, i) = 1.0 / varianceOfE(u[i], sigma_e2, kappa_e);
  return E;
}

Eigen::MatrixXd generalInvertTridiagonal(const Eigen::MatrixXd& T) {
  const Eigen::Index n = T.rows();
  Eigen::VectorXd a = T.diagonal();
  Eigen::VectorXd b = n > 1 ? Eigen::VectorXd(T.diagonal(1)) : Eigen::VectorXd();
  Eigen::VectorXd c = n > 1 ? Eigen::VectorXd(T.diagonal(-1)) : Eigen::VectorXd();
  Eigen::VectorXd theta, phi;
  Eigen::MatrixXd X;
  invertTridiagonal(a, b, c, theta, phi, X);
  return X;
}

void makeVarBRealizationMatrix(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                               double sigma_e2, double kappa_e, Workspace& ws, Eigen::MatrixXd& out) {
  posteriorPrecision(u, n, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws);
  invertTridiagonal(ws.diagonal, ws.upper, ws.lower, ws.theta, ws.phi, out);
}

Eigen::MatrixXd makeVarBRealizationMatrix(const std::vector<double>& u, double sigma_b2, double beta,
                                          double kappa, double z, double sigma_e2, double kappa_e) {
  Workspace ws;
  Eigen::MatrixXd V;
  makeVarBRealizationMatrix(u.data(), static_cast<int>(u.size()), sigma_b2, beta, kappa, z, sigma_e2, kappa_e,
                            ws, V);
  return V;
}

void makeCovarMatrix(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                     double sigma_e2, double kappa_e, double* logDet, Workspace& ws, Eigen::MatrixXd& out) {
  makeVarBRealizationMatrix(u, n, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws, out);
  // Woodbury: (Sigma_E + Sigma_B)^-1 = E - E V E with E = Sigma_E^-1 diagonal.
  const Eigen::VectorXd& w = ws.noisePrecision;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) out(i, j) = -(out(i, j) * w[i] * w[j]);
    out(j, j) += w[j];
  }
  if (logDet == nullptr) return;
  if (n == 0) {
    *logDet = 0.0;
    return;
  }
  ws.lu.compute(out);
  *logDet = logDeterminant(ws);
}

Eigen::MatrixXd makeCovarMatrix(const std::vector<double>& u, double sigma_b2, double beta, double kappa,
                                double z, double sigma_e2, double kappa_e, double* logDet) {
  Workspace ws;
  Eigen::MatrixXd P;
  makeCovarMatrix(u.data(), static_cast<int>(u.size()), sigma_b2, beta, kappa, z, sigma_e2, kappa_e, logDet, ws,
                  P);
  return P;
}

void inflatedVarBRealization(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                             double sigma_e2, double kappa_e, int K, Workspace& ws, Eigen::MatrixXd& out) {
  if (K >= n) {
    makeVarBRealizationMatrix(u, n, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws, out);
    return;
  }
  if (K % 2 == 0) printf("[Warning]: Matrix inflation requires odd size.\n");
  out.setZero(n, n);
  makeVarBRealizationMatrix(u, K, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws, ws.window);
  out.topLeftCorner(K, K) = ws.window;
  makeVarBRealizationMatrix(u + (n - K), K, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws, ws.window);
  out.bottomRightCorner(K, K) = ws.window;
  for (int m = 1; m <= n - K - 1; ++m) {
    makeVarBRealizationMatrix(u + m, K, sigma_b2, beta, kappa, z, sigma_e2, kappa_e, ws, ws.window);
    for (int j = 0; j < K; ++j) out(m + K - 1 - j, m + j) = ws.window(K - 1 - j, j);
  }
}

Eigen::MatrixXd inflatedVarBRealization(const std::vector<double>& u, double sigma_b2, double beta,
                                        double kappa, double z, double sigma_e2, double kappa_e, int K) {
  Workspace ws;
  Eigen::MatrixXd R;
  inflatedVarBRealization(u.data(), static_cast<int>(u.size()), sigma_b2, beta, kappa, z, sigma_e2, kappa_e, K,
                          ws, R);
  return R;
}

double makeOUStep(double x, double v, double beta) {
  return x * std::exp(-beta) + normalDeviate(0.0, std::sqrt(v));
}

double makeNoiseStep(double sigma_e2, double x, double kappa_e) {
  return normalDeviate(0.0, std::sqrt(varianceOfE(x, sigma_e2, kappa_e)));
}

DeviateSource setDeviateSource(DeviateSource source) {
  DeviateSource previous = deviateSource;
  deviateSource = source != nullptr ? source : &invnormdist;
  return previous;
}

double normalDeviate(double mean, double sd) { return deviateSource(mean, sd); }

double setMemoryLimit(double bytes) {
  const double previous = memoryLimit > 0.0 ? memoryLimit : physicalMemory();
  memoryLimit = bytes > 0.0 ? bytes : physicalMemory();
  return previous;
}

bool fitsInMemory(double bytes) {
  if (!(memoryLimit > 0.0)) memoryLimit = physicalMemory();
  return bytes <= memoryLimit;
}

}  // namespace bias
