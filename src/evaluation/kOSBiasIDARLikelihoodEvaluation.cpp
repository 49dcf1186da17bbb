#include "evaluation/kOSBiasIDARLikelihoodEvaluation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "data/kOSDataTable.h"
#include "evaluation/driverColumn.h"

namespace {

// log(1 / sqrt(2 pi)): the normal constant per residual.
const double kLogNormalConstant = -0.91893853320467274178;

}  // namespace

kOSBiasIDARLikelihoodEvaluation::kOSBiasIDARLikelihoodEvaluation()
    : normalDistribution(0.0, 1.0, 0), maxKernelSize(10.0), sigmaB2(1.0), beta(20.0), kappa(0.0), sigmaE2(1.0),
      driverPort(nullptr), pi(0.0), kappaE(0.0), lambda1(1.0), lambda2(0.0), jacobianSum(-DBL_MAX) {}

kOSBiasIDARLikelihoodEvaluation::~kOSBiasIDARLikelihoodEvaluation() {}

void kOSBiasIDARLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigmaB2, "sigma_b2", &settings, column);
  setParamValueFromMap(&beta, "beta", &settings, column);
  setParamValueFromMap(&sigmaE2, "sigma_e2", &settings, column);
  setParamValueFromMap(&kappa, "kappa", &settings, column);
  setParamValueFromMap(&pi, "pi", &settings, column);
  setParamValueFromMap(&kappaE, "kappa_e", &settings, column);
  setParamValueFromMap(&driver, "driver", &settings, column);
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
  setParamValueFromMap(&maxKernelSize, "max_kernel_size", &settings, column);
}

bool kOSBiasIDARLikelihoodEvaluation::wantsMapParams() { return true; }

void kOSBiasIDARLikelihoodEvaluation::initDefaultParams() {
  normalDistribution.setMean(0.0);
  normalDistribution.setStdev(1.0);
  maxKernelSize = 10.0;
  sigmaB2 = 1.0;
  beta = 20.0;
  kappa = 0.0;
  sigmaE2 = 1.0;
  driver.clear();
  driverPort = nullptr;
  pi = 0.0;
  kappaE = 0.0;
  lambda1 = 1.0;
  lambda2 = 0.0;
  jacobianSum = -DBL_MAX;
}

bool kOSBiasIDARLikelihoodEvaluation::isLogScale() { return true; }

bool kOSBiasIDARLikelihoodEvaluation::priorsApply() { return true; }

std::vector<std::string> kOSBiasIDARLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Y_" + column,   "Ytr_" + column,   "YB_" + column, "YBtr_" + column,
          "YBE_" + column, "YBEtr_" + column, "I_" + column};
}

int kOSBiasIDARLikelihoodEvaluation::windowLength() const {
  // Clamp before converting: converting NaN or a value beyond int is undefined.
  double k = maxKernelSize;
  if (!(k >= 4.0)) k = 4.0;
  if (k >= 2147483646.0) k = 2147483646.0;
  return static_cast<int>(k) + 1;
}

bool kOSBiasIDARLikelihoodEvaluation::settingsAccepted() const {
  // Outside these ranges the window matrices lose all precision (tiny
  // variances, beta near 0) or describe no process (negative sensitivities).
  return beta >= 0.001 && beta <= 10.0 && sigmaE2 >= 1e-8 && sigmaB2 >= 1e-8 && kappa >= 0.0 && kappaE >= 0.0;
}

double kOSBiasIDARLikelihoodEvaluation::windowLogLikelihood(int first, int length, bias::Workspace& ws,
                                                            Eigen::MatrixXd& precision) {
  double logDet = 0.0;
  bias::makeCovarMatrix(inputs.data() + first, length, sigmaB2, beta, kappa, pi, sigmaE2, kappaE, &logDet, ws,
                        precision);
  const Eigen::Map<const Eigen::VectorXd> w(residuals.data() + first, length);
  product.head(length).noalias() = precision * w;
  return length * kLogNormalConstant + 0.5 * (logDet - w.dot(product.head(length)));
}

double kOSBiasIDARLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr || !settingsAccepted()) return DBL_MAX;
  driverPort = findDriverPort(dataTable, driver, modelFieldName(), &driverWarned);

  // Residuals of every numeric row, gaps bridged; the Jacobian sum, while
  // pending, counts the same measured values.
  const bool fillJacobian = jacobianPending(jacobianSum);
  if (fillJacobian) jacobianValues.clear();
  residuals.clear();
  inputs.clear();
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    const double y = link.measurement();
    residuals.push_back(boxCox(lambda1, lambda2, y) - boxCox(lambda1, lambda2, link.model()));
    inputs.push_back(driverValue(driverPort));
    if (fillJacobian) jacobianValues.push_back({row, y});
  }
  if (fillJacobian) fillJacobianSum(&jacobianSum, lambda2, jacobianValues, "Measurement");
  double logLikelihood = jacobianTerm(lambda1, jacobianSum);

  const int n = static_cast<int>(residuals.size());
  const int K = windowLength() - 1;
  if (n == 0) return -logLikelihood;

  // Windows are dense: a max_kernel_size beyond the range puts the whole
  // range in one window, whose precision and LU factors grow with the square
  // of the rows. What does not fit fails the evaluation, not the process.
  const int w = std::min(n, K + 1);
  const double held = 2.0 * w * w + (n > K ? 2.0 * K * K : 0.0);
  if (!bias::fitsInMemory(held * sizeof(double))) return windowsDoNotFit(w);
  try {
    // A matrix that fails to take a new size is left unusable by Eigen, so the
    // workspaces are emptied before they are sized anew for another window.
    if (fullPrecision.rows() != w) releaseWindows();
    if (product.size() < w) product.resize(w);
    if (n <= K) {
      logLikelihood += windowLogLikelihood(0, n, fullWindow, fullPrecision);
    } else {
      // log p(R_0 .. R_K) + sum over j of log p(R_(j+K) | R_j .. R_(j+K-1)).
      for (int j = 0; j + K < n; ++j) {
        logLikelihood += windowLogLikelihood(j, K + 1, fullWindow, fullPrecision);
        if (j >= 1) logLikelihood -= windowLogLikelihood(j, K, headWindow, headPrecision);
      }
    }
  } catch (const std::bad_alloc&) {
    releaseWindows();
    return windowsDoNotFit(w);
  }
  return -logLikelihood;
}

void kOSBiasIDARLikelihoodEvaluation::releaseWindows() {
  fullWindow = bias::Workspace();
  headWindow = bias::Workspace();
  fullPrecision = Eigen::MatrixXd();
  headPrecision = Eigen::MatrixXd();
  product = Eigen::VectorXd();
}

double kOSBiasIDARLikelihoodEvaluation::windowsDoNotFit(int length) {
  if (!windowMemoryWarned) {
    printf("[Warning]: Likelihood window of the bias for %s does not fit in memory (%d residuals); its "
           "evaluations fail.\n",
           modelFieldName().c_str(), length);
    windowMemoryWarned = true;
  }
  return DBL_MAX;
}

void kOSBiasIDARLikelihoodEvaluation::posteriorFactor(const Eigen::MatrixXd& M, Eigen::MatrixXd& factor) {
  {
    // Its copy of M is gone before the fallback makes matrices of its own.
    const Eigen::LLT<Eigen::MatrixXd> cholesky(M);
    if (cholesky.info() == Eigen::Success) {
      factor = cholesky.matrixL();
      return;
    }
  }
  // The windowed posterior is pieced together from windows and need not be
  // positive definite. The square root of its nearest positive semidefinite
  // matrix keeps the correlations of the bias that a diagonal would lose.
  if (!factorWarned) {
    printf("[Warning]: Posterior covariance of the bias for %s is not positive definite; its negative "
           "eigenvalues are set to 0.\n",
           modelFieldName().c_str());
    factorWarned = true;
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(M);
  const Eigen::VectorXd roots = eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt();
  factor.noalias() = eigen.eigenvectors() * roots.asDiagonal() * eigen.eigenvectors().transpose();
}

bool kOSBiasIDARLikelihoodEvaluation::drawPosteriorBias(const std::vector<double>& measuredInputs,
                                                        const Eigen::VectorXd& r, Eigen::VectorXd& b) {
  const int n = static_cast<int>(r.size());
  // The windows of evaluate go first: with a max_kernel_size beyond the range
  // they are as large as the posterior. The next evaluate sizes them again.
  releaseWindows();
  // At most four n x n matrices are held at once: M and its factor, and
  // while the fallback makes the factor, the eigenvectors and their scaled
  // copy (the Cholesky path holds three: M, its copy and the factor).
  bool fits = bias::fitsInMemory(4.0 * n * n * sizeof(double));
  if (fits) {
    // Every Eigen object here starts empty: a failed allocation leaves them
    // all safe to destroy (Eigen frees a matrix's storage before it asks for
    // the larger one).
    try {
      Eigen::MatrixXd M, factor;
      {
        // The window matrix of the inflation is freed before the factor is made.
        bias::Workspace ws;
        bias::inflatedVarBRealization(measuredInputs.data(), n, sigmaB2, beta, kappa, pi, sigmaE2, kappaE,
                                      std::min(n, windowLength()), ws, M);
      }
      posteriorFactor(M, factor);
      Eigen::VectorXd z(n);
      for (int k = 0; k < n; ++k) z[k] = bias::normalDeviate(0.0, 1.0);
      for (int k = 0; k < n; ++k) M.col(k) /= bias::varianceOfE(measuredInputs[k], sigmaE2, kappaE);
      b = M * r + factor * z;
    } catch (const std::bad_alloc&) {
      fits = false;
    }
  }
  if (!fits && !seriesMemoryWarned) {
    printf("[Warning]: Posterior covariance of the bias for %s does not fit in memory (%d measured rows); the "
           "series drawn from it are NaN.\n",
           modelFieldName().c_str(), n);
    seriesMemoryWarned = true;
  }
  return fits;
}

void kOSBiasIDARLikelihoodEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;
  driverPort = findDriverPort(dataTable, driver, modelFieldName(), &driverWarned);
  const size_t positions = static_cast<size_t>(std::max(dataTable->numRows() - 1, 0));
  std::vector<double> y(positions, 0.0), ytr(positions, 0.0), yb(positions, 0.0), ybtr(positions, 0.0),
      ybe(positions, 0.0), ybetr(positions, 0.0), innovations(positions, 0.0);

  // The driver values of the measured rows and of the forecast rows.
  std::vector<double> measuredInputs, forecastInputs;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) {
    (link.numeric() ? measuredInputs : forecastInputs).push_back(driverValue(driverPort));
  }
  const int n = static_cast<int>(measuredInputs.size());
  const int f = static_cast<int>(forecastInputs.size());

  // Position q stands for row q + 1. A position below n whose row has no
  // usable measurement keeps a residual of 0.
  Eigen::VectorXd r = Eigen::VectorXd::Zero(n);
  dataTable->rewind();
  for (int q = 0; dataTable->stepRow() >= 0; ++q) {
    const double m = link.model();
    y[q] = m;
    ytr[q] = boxCox(lambda1, lambda2, m);
    if (link.numeric() && q < n) {
      const double measured = link.measurement();
      ybe[q] = measured;
      ybetr[q] = boxCox(lambda1, lambda2, measured);
      r[q] = ybetr[q] - ytr[q];
    }
  }

  const double decay = std::exp(-beta);
  if (n >= 1) {
    // A posterior that cannot be drawn leaves a NaN bias, as a posterior of
    // NaN would: the series keep their lengths and the forecast follows it.
    Eigen::VectorXd b;
    if (!drawPosteriorBias(measuredInputs, r, b)) b.setConstant(n, std::numeric_limits<double>::quiet_NaN());
    for (int k = 0; k < n; ++k) {
      ybtr[k] = ytr[k] + b[k];
      yb[k] = inverseBoxCox(lambda1, lambda2, ybtr[k]);
      if (k >= 1) {
        innovations[k] = (b[k] - decay * b[k - 1]) /
                         std::sqrt(bias::jumpVarianceOfB(sigmaB2, beta, kappa, pi, measuredInputs[k]));
      }
    }
  }

  // Forecast: the bias continues from the last position, the noise is new.
  for (int g = 0; g < f; ++g) {
    const int q = n + g;
    const double previous = q == 0 ? 0.0 : ybtr[q - 1] - ytr[q - 1];
    const double v = bias::jumpVarianceOfB(sigmaB2, beta, kappa, pi, forecastInputs[g]);
    const double b = bias::makeOUStep(previous, v, beta);
    const double e = bias::makeNoiseStep(sigmaE2, forecastInputs[g], kappaE);
    ybetr[q] = ytr[q] + b + e;
    ybe[q] = inverseBoxCox(lambda1, lambda2, ybetr[q]);
    ybtr[q] = ytr[q] + b;
    yb[q] = inverseBoxCox(lambda1, lambda2, ybtr[q]);
    innovations[q] = (b - decay * previous) / std::sqrt(v);
  }

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["Ytr_" + column] = std::move(ytr);
  (*series)["YB_" + column] = std::move(yb);
  (*series)["YBtr_" + column] = std::move(ybtr);
  (*series)["YBE_" + column] = std::move(ybe);
  (*series)["YBEtr_" + column] = std::move(ybetr);
  (*series)["I_" + column] = std::move(innovations);
}
