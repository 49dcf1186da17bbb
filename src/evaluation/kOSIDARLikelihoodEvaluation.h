// Input-dependent bias error model: the negative log likelihood of a
// first-order autoregressive residual e = BC(m) - BC(y) (modelled minus
// measured, on Box-Cox transformed values) whose innovations grow with a
// driver input column. Each residual keeps the fraction exp(-beta) of the
// previous one; the innovation of a row has the variance
// bias::jumpVarianceOfB(sigma_b2, beta, kappa, 0, u) at the driver value u of
// the same row. Rows without a usable measurement are bridged: the next
// measured row is scored against exp(-beta) times the last residual, without
// extra decay for the gap. Plus the Box-Cox Jacobian term.
//
// Settings: "sigma_b2" (default 1), "beta" (20), "kappa" (0), "lambda_1" (1),
// "lambda_2" (0), and the static text "driver" (no driver). The defaults make
// the residuals nearly independent normal with standard deviation 1. A driver
// naming no column counts as 0 on every row (see driverColumn.h). Terms are
// not checked: beta = 0 with kappa = 0 gives non-finite terms, which the
// evaluator turns into a failed evaluation.
//
// Sample series, each named by its prefix and the modelled column: "Y_" the
// simulation, "YB_" the measurements where there are any and elsewhere the
// simulation minus a draw of the bias continued from the last residual,
// "Ytr_" and "YBtr_" their transforms, "I_" the standardised innovations. For
// bias plus independent noise use kOSBiasIDARLikelihoodEvaluation.
#pragma once

#include "evaluation/kOSEvaluatorMethod.h"
#include "numerics/kOSRandomNormalGenerator.h"

class kOSIDARLikelihoodEvaluation : public kOSEvaluatorMethod {
public:
  // Makes the model's own normal distribution (0, 1), which seeds it from the
  // clock and reseeds the process-wide generator.
  kOSIDARLikelihoodEvaluation();
  ~kOSIDARLikelihoodEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  bool isLogScale() override;
  bool priorsApply() override;
  std::vector<std::string> sampleSeriesNames() override;
  // Every row after the first (the table is left without a current row); the
  // bias draws come from normalDistribution.
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  std::string driverColumn() const override { return driver; }
  double evaluate(int from, int to) override;

  kOSRandomNormalGenerator normalDistribution;
  double beta;
  double sigmaB2;
  double kappa;
  double lambda1;
  double lambda2;
  std::string driver;
  // The driver column's port, looked up again by every evaluate and
  // createSampleSeries (a script may have reloaded the table); null: no driver.
  double* driverPort;
  // The cached Jacobian sum of the measured values; -DBL_MAX until an
  // evaluation with a numeric row fills it.
  double jacobianSum;

private:
  bool driverWarned = false;  // the missing-driver warning is printed once
};
