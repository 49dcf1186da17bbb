// Bias and normal error model: the Box-Cox residual r = BC(y) - BC(m)
// (measured minus modelled) is the sum of an input-dependent bias, a
// first-order autoregressive process over the table rows whose jumps grow
// with a driver input, and independent normal noise whose variance also grows
// with the input (bias::jumpVarianceOfB, bias::varianceOfE). The score is the
// negative Gaussian log likelihood of the residuals under bias plus noise,
// taken in sliding windows of W residuals, plus the Box-Cox Jacobian term.
// Every numeric row of the range counts; rows without a usable measurement are
// bridged, as by the input-dependent bias model.
//
// Windows: W = max(int(max_kernel_size), 4) + 1 (11 by default), K = W - 1.
// Up to K residuals form one window; beyond, the first K + 1 residuals are one
// window and every later residual is conditioned on the K before it. Each
// window's covariance is built afresh from its own inputs, so a range of n
// residuals costs O(n W^3) and no matrix is larger than W x W.
//
// Settings and the ranges evaluate accepts (else DBL_MAX, silently):
// "sigma_b2" (default 1, >= 1e-8), "beta" (20, 0.001 .. 10: the default fails,
// beta must be set), "sigma_e2" (1, >= 1e-8), "kappa" (0, >= 0), "pi" (0, the
// exponent of kappa), "kappa_e" (0, >= 0), the static text "driver",
// "lambda_1" (1), "lambda_2" (0), "max_kernel_size" (10). A driver naming no
// column counts as 0 on every row (see driverColumn.h).
//
// Sample series, each named by its prefix and the modelled column, one entry
// per row after the first: "Y_" and "Ytr_" the simulation and its transform;
// "YB_", "YBtr_" simulation plus bias, drawn from its posterior over the
// measured rows and continued as a random forecast after them; "YBE_",
// "YBEtr_" the measurements, then simulation plus bias plus noise over the
// forecast; "I_" the standardised bias innovations. Positions match rows when
// the measured rows form one leading block (a calibration period followed by
// a forecast period). Every deviate comes from bias::normalDeviate, the
// process-wide generator.
#pragma once

#include <Eigen/Dense>

#include "evaluation/biasCovariance.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "numerics/kOSRandomNormalGenerator.h"

class kOSBiasIDARLikelihoodEvaluation : public kOSEvaluatorMethod {
public:
  // Makes the normal distribution every error model of this family carries
  // (it seeds itself from the clock and reseeds the process-wide generator);
  // this model draws nothing from it.
  kOSBiasIDARLikelihoodEvaluation();
  ~kOSBiasIDARLikelihoodEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  bool isLogScale() override;
  bool priorsApply() override;
  std::vector<std::string> sampleSeriesNames() override;
  // Every row after the first (the table is left without a current row). The
  // settings are not checked. When the windowed posterior covariance of the
  // bias is not positive definite (an ordinary case, see
  // bias::inflatedVarBRealization), its symmetric square root with the
  // negative eigenvalues set to 0 stands in for the Cholesky factor, and
  // "[Warning]: Posterior covariance of the bias for <column> is not positive
  // definite; its negative eigenvalues are set to 0." prints once per model.
  // The posterior of n measured rows holds up to four dense n x n matrices;
  // when they do not fit in memory the bias and everything drawn from it are
  // NaN, with a warning once per model.
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  std::string driverColumn() const override { return driver; }
  // A window too large for the memory (max_kernel_size beyond the range of
  // tens of thousands of rows) gives DBL_MAX, with a warning once per model.
  double evaluate(int from, int to) override;

  // W = max(int(max_kernel_size), 4) + 1; a NaN counts as 4 and values from
  // 2^31 - 2 on as 2^31 - 2 (one window for any table).
  int windowLength() const;

  kOSRandomNormalGenerator normalDistribution;
  double maxKernelSize;
  double sigmaB2;
  double beta;
  double kappa;
  double sigmaE2;
  std::string driver;
  // The driver column's port, looked up again by every evaluate (after the
  // settings test) and createSampleSeries; null: no driver.
  double* driverPort;
  double pi;
  double kappaE;
  double lambda1;
  double lambda2;
  // The cached Jacobian sum of the measured values; -DBL_MAX until an
  // evaluation with a numeric row fills it.
  double jacobianSum;

private:
  bool settingsAccepted() const;
  // Log likelihood of the `length` residuals from `first` on, with their inputs.
  double windowLogLikelihood(int first, int length, bias::Workspace& ws, Eigen::MatrixXd& precision);
  // The lower factor L of the posterior covariance M (L L^T = M), or its
  // symmetric square root with negative eigenvalues set to 0.
  void posteriorFactor(const Eigen::MatrixXd& M, Eigen::MatrixXd& factor);
  // The bias over the measured rows drawn from its posterior: mean M E^-1 r
  // plus the factor of M times n deviates. False, with a warning once per
  // model and nothing drawn, when its n x n matrices do not fit in memory.
  bool drawPosteriorBias(const std::vector<double>& measuredInputs, const Eigen::VectorXd& r, Eigen::VectorXd& b);
  // Empties the window workspaces of evaluate.
  void releaseWindows();
  // DBL_MAX, with a warning once per model: windows of `length` residuals do
  // not fit in memory.
  double windowsDoNotFit(int length);

  bool driverWarned = false;
  bool factorWarned = false;
  bool seriesMemoryWarned = false;
  bool windowMemoryWarned = false;
  // Workspaces of evaluate, kept so that a calibration's evaluations allocate
  // nothing: residuals and inputs of the range, one workspace per window size.
  std::vector<double> residuals;
  std::vector<double> inputs;
  bias::Workspace fullWindow, headWindow;
  Eigen::MatrixXd fullPrecision, headPrecision;
  Eigen::VectorXd product;
};
