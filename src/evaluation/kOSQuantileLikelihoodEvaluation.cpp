/*
 * Scores the quantile error model and draws its sample series. evaluate gathers the raw measured
 * and modelled values of the numeric rows into reused scratch vectors, takes their quantiles at
 * the probabilities, estimates the modelled density at each modelled quantile, and sums normal log
 * densities from the start index on. Only populateProbs builds probabilities, and setParams and
 * initDefaultParams call it after fixing quantSpacing, so a spacing change takes effect only
 * through them.
 */
#include "evaluation/kOSQuantileLikelihoodEvaluation.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "data/kOSDataTable.h"
#include "evaluation/quantileScoring.h"
#include "numerics/statistics.h"

// probabilities stays empty until setParams or initDefaultParams runs.
kOSQuantileLikelihoodEvaluation::kOSQuantileLikelihoodEvaluation() : quantSpacing(0.475) {}

kOSQuantileLikelihoodEvaluation::~kOSQuantileLikelihoodEvaluation() {}

void kOSQuantileLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigma, "sigma", &settings, column);
  setParamValueFromMap(&loq, "LOQ", &settings, column);
  setParamValueFromMap(&quantSpacing, "quantspacing", &settings, column);
  quantSpacing = usableQuantSpacing(quantSpacing);
  populateProbs();
}

void kOSQuantileLikelihoodEvaluation::initDefaultParams() {
  sigma = 1.0;
  normalDistribution.setMean(0.0);
  lambda1 = 1.0;
  lambda2 = 0.0;
  quantSpacing = 0.475;
  loq = -DBL_MAX;
  populateProbs();
}

void kOSQuantileLikelihoodEvaluation::populateProbs() { quantileProbabilities(quantSpacing, &probabilities); }

std::vector<std::string> kOSQuantileLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Q_" + column, "QE_" + column, "Y_" + column};
}

// With sigma 1, p 0.5 and f 2, the spread is sqrt(0.25 / 4) = 0.25; a smaller density widens it.
double kOSQuantileLikelihoodEvaluation::quantileSpread(double p, double f) const {
  return std::sqrt(sigma * p * (1.0 - p) / (f * f));
}

double kOSQuantileLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;

  measured.clear();
  modelled.clear();
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    measured.push_back(link.measurement());
    modelled.push_back(link.model());
  }
  sortedQuantiles(&measured, probabilities, &measuredQuantiles);
  sortedQuantiles(&modelled, probabilities, &modelledQuantiles);
  const std::vector<double>& qy = measuredQuantiles;
  const std::vector<double>& qm = modelledQuantiles;

  const std::vector<double> f = density(modelled, qm);
  if (f.size() != probabilities.size()) return DBL_MAX;

  // The LOQ is compared on the raw scale, as the values are.
  const int k0 = loq == -DBL_MAX ? 0 : quantileStartIndex(qy, loq);
  // Terms are not checked: a sigma of 0 or below, or a density of 0, makes
  // the score non-finite, which the evaluator reports as a failure.
  double logLikelihood = 0.0;
  for (size_t k = k0; k < probabilities.size(); ++k) {
    // The mean and standard deviation change at every k, so after the call normalDistribution
    // keeps those of the last scored quantile.
    normalDistribution.setMean(qm[k]);
    normalDistribution.setStdev(quantileSpread(probabilities[k], f[k]));
    logLikelihood += normalDistribution.logLikeli(qy[k]);
  }
  return -logLikelihood;
}

void kOSQuantileLikelihoodEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;

  std::vector<double> y;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) y.push_back(link.model());

  // sortedQuantiles works on a copy, which leaves y as it was read from the table.
  std::vector<double> sorted(y), q;
  sortedQuantiles(&sorted, probabilities, &q);
  const std::vector<double> f = density(sorted, q);

  // Without a density (at most one row after the first, or no spread) every
  // realisation is NaN: the series keeps one entry per probability, so the
  // series files stay aligned.
  std::vector<double> qe(q.size(), NAN);
  if (f.size() == q.size()) {
    for (size_t j = 0; j < q.size(); ++j) {
      // Each realisation uses the same mean and standard deviation that evaluate gives the
      // matching quantile.
      normalDistribution.setMean(q[j]);
      normalDistribution.setStdev(quantileSpread(probabilities[j], f[j]));
      qe[j] = normalDistribution.generate();
    }
  }

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["Q_" + column] = std::move(q);
  (*series)["QE_" + column] = std::move(qe);
}
