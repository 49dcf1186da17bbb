/*
 * Scores a measured and a modelled column under the normal error model and draws sample series
 * from it. evaluate first fills the cached Jacobian sum while jacobianPending reports it unset,
 * then adds one term per numeric row in [from, to): the log normal distribution function for rows
 * at or below the LOQ, and the log density of the transformed residual for the others. setParams
 * reads the settings for the model column, and sigma reaches normalDistribution only at the start
 * of evaluate and createSampleSeries. initDefaultParams resets jacobianSum to -DBL_MAX, so the
 * next evaluate recomputes the sum.
 */
#include "evaluation/kOSNormalLikelihoodEvaluation.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/kOSDataTable.h"
#include "numerics/normal.h"

namespace {

// The values for which a point term gets a warning block.
bool badTerm(double term) {
  return std::isnan(term) || std::isinf(term) || term == DBL_MAX || term == -DBL_MAX;
}

}  // namespace

kOSNormalLikelihoodEvaluation::kOSNormalLikelihoodEvaluation()
    : lambda1(1.0), lambda2(0.0), normalDistribution(0.0, 1.0, 0), sigma(1.0), loq(-DBL_MAX),
      jacobianSum(-DBL_MAX) {}

kOSNormalLikelihoodEvaluation::~kOSNormalLikelihoodEvaluation() {}

void kOSNormalLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigma, "sigma", &settings, column);
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
  setParamValueFromMap(&loq, "LOQ", &settings, column);
}

bool kOSNormalLikelihoodEvaluation::wantsMapParams() { return true; }

// The standard deviation is not reset here, because evaluate and createSampleSeries copy sigma
// into normalDistribution each time they run.
void kOSNormalLikelihoodEvaluation::initDefaultParams() {
  sigma = 1.0;
  normalDistribution.setMean(0.0);
  lambda1 = 1.0;
  lambda2 = 0.0;
  loq = -DBL_MAX;
  jacobianSum = -DBL_MAX;
}

bool kOSNormalLikelihoodEvaluation::isLogScale() { return true; }

bool kOSNormalLikelihoodEvaluation::priorsApply() { return true; }

std::vector<std::string> kOSNormalLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Y_" + column, "YE_" + column, "Ytr_" + column, "YEtr_" + column};
}

double kOSNormalLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;
  normalDistribution.setStdev(sigma);

  // The sum covers only the rows of the evaluation that fills it; later calls with another from
  // and to reuse it unchanged.
  if (jacobianPending(jacobianSum)) {
    // Censored measurements count as half the limit of quantification.
    jacobianValues.clear();
    for (int row = from; row < to; ++row) {
      if (!numericRow(row)) continue;
      const double y = link.measurement();
      // With a LOQ of 0.2, a measurement of 0.15 enters as 0.1 and one of 0.3 enters as 0.3.
      jacobianValues.push_back({row, y <= loq ? 0.5 * loq : y});
    }
    fillJacobianSum(&jacobianSum, lambda2, jacobianValues, "Measurement");
  }
  double logLikelihood = jacobianTerm(lambda1, jacobianSum);

  const double bcLoq = boxCox(lambda1, lambda2, loq);
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    const double y = link.measurement();
    const double m = link.model();
    const double bcModel = boxCox(lambda1, lambda2, m);
    if (y <= loq) {
      // xi is how far BC(LOQ) lies above the modelled value, in units of sigma; when BC(LOQ)
      // equals BC(modelled), xi is 0 and the term is log 0.5, about -0.693.
      const double xi = (bcLoq - bcModel) / sigma;
      const double term = lpnorm(xi);
      logLikelihood += term;
      if (badTerm(term)) {
        printf("[Warning]: Log likelihood of point %d in %s (measured=%lf (<=LOQ), modelled=%lf) is %lf\n",
               row, modelFieldName().c_str(), y, m, term);
        printf("           BC(measured)=%lf, BC(modelled)=%lf\n", bcLoq, bcModel);
        printf("           lambda_1=%lf, lambda_2=%lf\n", lambda1, lambda2);
        printf("           sigma=%lf, xi=%lf, p(xi)=%lf, p(xi0)=%lf\n", sigma, xi, term, 0.0);
      }
    } else {
      const double bcMeasured = boxCox(lambda1, lambda2, y);
      // The density is symmetric about 0, so the sign of the residual does not change the term.
      const double term = normalDistribution.logLikeli(bcModel - bcMeasured);
      logLikelihood += term;
      if (badTerm(term)) {
        printf("[Warning]: Log likelihood of point %d in %s (measured=%lf, modelled=%lf) is %lf\n", row,
               modelFieldName().c_str(), y, m, term);
        printf("           BC(measured)=%lf, BC(modelled)=%lf\n", bcMeasured, bcModel);
        printf("           lambda_1=%lf, lambda_2=%lf\n", lambda1, lambda2);
      }
    }
  }
  return -logLikelihood;
}

void kOSNormalLikelihoodEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;
  // The series cover every table row rather than a from-to range, and each of the four gets one
  // entry per row, so they stay aligned.
  normalDistribution.setStdev(sigma);

  std::vector<double> y, ye, ytr, yetr;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) {
    const double m = link.model();
    const double bcModel = boxCox(lambda1, lambda2, m);
    y.push_back(m);
    ytr.push_back(bcModel);
    if (link.numeric()) {
      const double measured = link.measurement();
      ye.push_back(measured);
      yetr.push_back(boxCox(lambda1, lambda2, measured));
    } else {
      // The mean stays 0, as set at construction and in initDefaultParams, so the draw is centred
      // on the transformed simulation; its inverse transform gives the untransformed realisation.
      const double z = bcModel + normalDistribution.generate();
      yetr.push_back(z);
      ye.push_back(inverseBoxCox(lambda1, lambda2, z));
    }
  }

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["Ytr_" + column] = std::move(ytr);
  (*series)["YE_" + column] = std::move(ye);
  (*series)["YEtr_" + column] = std::move(yetr);
}
