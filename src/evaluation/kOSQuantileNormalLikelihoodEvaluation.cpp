/*
 * Scores the quantile-normal error model and draws its sample series. evaluate transforms the
 * numeric rows of [from, to), reduces them to quantiles at the probabilities, and fills the cached
 * Jacobian sum once from the scored measured quantiles. It then adds, for each scored index, the
 * log density minus the log interval mass, and it can stop early with kImpossible. Only
 * populateProbs rebuilds probabilities, and setParams and initDefaultParams call it.
 * createSampleSeries uses every table row and runs a Gibbs chain over the transformed quantiles.
 */
#include "evaluation/kOSQuantileNormalLikelihoodEvaluation.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "data/kOSDataTable.h"
#include "evaluation/quantileScoring.h"
#include "numerics/normal.h"

namespace {

// The score of an impossible point: below DBL_MAX, so that the evaluator
// counts it as a score and an optimiser can still compare it.
const double kImpossible = 0.99 * DBL_MAX;

}  // namespace

kOSQuantileNormalLikelihoodEvaluation::kOSQuantileNormalLikelihoodEvaluation() : quantSpacing(0.475) {}

kOSQuantileNormalLikelihoodEvaluation::~kOSQuantileNormalLikelihoodEvaluation() {}

void kOSQuantileNormalLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigma, "sigma", &settings, column);
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
  setParamValueFromMap(&loq, "LOQ", &settings, column);
  setParamValueFromMap(&quantSpacing, "quantspacing", &settings, column);
  quantSpacing = usableQuantSpacing(quantSpacing);
  populateProbs();
}

void kOSQuantileNormalLikelihoodEvaluation::initDefaultParams() {
  sigma = 1.0;
  normalDistribution.setMean(0.0);
  lambda1 = 1.0;
  lambda2 = 0.0;
  quantSpacing = 0.475;
  loq = -DBL_MAX;
  jacobianSum = -DBL_MAX;
  populateProbs();
}

void kOSQuantileNormalLikelihoodEvaluation::populateProbs() {
  quantileProbabilities(quantSpacing, &probabilities);
}

std::vector<std::string> kOSQuantileNormalLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Q_" + column, "Qtr_" + column, "QE_" + column, "QEtr_" + column, "Y_" + column, "Ytr_" + column};
}

double kOSQuantileNormalLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;

  measured.clear();
  modelled.clear();
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    measured.push_back(boxCox(lambda1, lambda2, link.measurement()));
    modelled.push_back(boxCox(lambda1, lambda2, link.model()));
  }
  sortedQuantiles(&measured, probabilities, &measuredQuantiles);
  sortedQuantiles(&modelled, probabilities, &modelledQuantiles);
  const int n = static_cast<int>(probabilities.size());
  const std::vector<double>& qy = measuredQuantiles;
  const std::vector<double>& qm = modelledQuantiles;

  // Unlike the raw quantile model, this one transforms the LOQ before comparing it with the
  // Box-Cox quantiles.
  const int k0 = loq == -DBL_MAX ? 0 : quantileStartIndex(qy, boxCox(lambda1, lambda2, loq));

  // The counted values of the Jacobian are the scored measured quantiles,
  // themselves Box-Cox values; without a numeric row there are none.
  if (jacobianPending(jacobianSum) && !measured.empty()) {
    jacobianValues.clear();
    // The entries are keyed by quantile index rather than by row.
    for (int k = k0; k < n; ++k) jacobianValues.push_back({k, qy[k]});
    fillJacobianSum(&jacobianSum, lambda2, jacobianValues, "Measurement quantile");
  }
  double logLikelihood = jacobianTerm(lambda1, jacobianSum);

  // sigma stays the standard deviation for every k, while the mean moves to each qm[k].
  normalDistribution.setStdev(sigma);
  for (int k = k0; k < n; ++k) {
    // For example, with k0 = 0, n = 3 and sigma 1, index 0 has a lower value of 0; if qy[1] equals
    // qm[0], upper is pnorm(0) = 0.5, so log 2, about 0.693, is added to the log likelihood.
    const double lower = k > k0 ? pnorm((qy[k - 1] - qm[k]) / sigma) : 0.0;
    const double upper = k < n - 1 ? pnorm((qy[k + 1] - qm[k]) / sigma) : 1.0;
    const double mass = upper - lower;
    normalDistribution.setMean(qm[k]);
    const double logDensity = normalDistribution.logLikeli(qy[k]);
    // The test !(mass > 0.0) also catches a NaN mass, and the return skips the remaining
    // quantiles.
    if (!(mass > 0.0) || std::isinf(logDensity)) return kImpossible;
    logLikelihood += logDensity - std::log(mass);
  }
  return -logLikelihood;
}

void kOSQuantileNormalLikelihoodEvaluation::createSampleSeries(
    std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;

  std::vector<double> y, ytr;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) {
    const double m = link.model();
    y.push_back(m);
    ytr.push_back(boxCox(lambda1, lambda2, m));
  }

  std::vector<double> sorted(y), sortedTr(ytr), q, qtr;
  sortedQuantiles(&sorted, probabilities, &q);
  sortedQuantiles(&sortedTr, probabilities, &qtr);

  // Gibbs sweeps over the ordered quantiles: each draw is truncated to its
  // current neighbours, so x stays ordered; 501 sweeps from x = Qtr.
  const int n = static_cast<int>(qtr.size());
  // Starting from Qtr, each later draw is bounded by the current values of its neighbours.
  std::vector<double> x(qtr);
  for (int sweep = 0; sweep <= 500; ++sweep) {
    for (int j = 0; j < n; ++j) {
      double* below = j > 0 ? &x[j - 1] : nullptr;
      double* above = j < n - 1 ? &x[j + 1] : nullptr;
      // Each draw has mean qtr[j] and standard deviation sigma; a null bound leaves that side
      // open, and x[j - 1] already holds this sweep's new value.
      x[j] = rtnorm(qtr[j], sigma, below, above);
    }
  }
  std::vector<double> qe(n);
  // The inverse transform maps each ordered draw back to the measured scale.
  for (int j = 0; j < n; ++j) qe[j] = inverseBoxCox(lambda1, lambda2, x[j]);

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["Ytr_" + column] = std::move(ytr);
  (*series)["Q_" + column] = std::move(q);
  (*series)["Qtr_" + column] = std::move(qtr);
  (*series)["QEtr_" + column] = std::move(x);
  (*series)["QE_" + column] = std::move(qe);
}
