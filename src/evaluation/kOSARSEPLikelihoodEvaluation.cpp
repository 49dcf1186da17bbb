#include "evaluation/kOSARSEPLikelihoodEvaluation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "data/kOSDataTable.h"

kOSARSEPLikelihoodEvaluation::kOSARSEPLikelihoodEvaluation()
    : sepDistribution(0.0, 1.0, 0), beta(0.0), xi(1.0), fi(0.0), sigma0(1.0), sigma1(0.0), mu(1.0),
      lambda1(1.0), lambda2(0.0), jacobianSum(-DBL_MAX) {}

kOSARSEPLikelihoodEvaluation::~kOSARSEPLikelihoodEvaluation() {}

void kOSARSEPLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigma0, "sigma_0", &settings, column);
  setParamValueFromMap(&sigma1, "sigma_1", &settings, column);
  setParamValueFromMap(&beta, "beta", &settings, column);
  setParamValueFromMap(&xi, "xi", &settings, column);
  setParamValueFromMap(&fi, "fi", &settings, column);
  setParamValueFromMap(&mu, "mu", &settings, column);
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
}

bool kOSARSEPLikelihoodEvaluation::wantsMapParams() { return true; }

void kOSARSEPLikelihoodEvaluation::initDefaultParams() {
  sepDistribution.setBeta(0.0);
  sepDistribution.setXi(1.0);
  beta = 0.0;
  xi = 1.0;
  fi = 0.0;
  sigma0 = 1.0;
  sigma1 = 0.0;
  mu = 1.0;
  lambda1 = 1.0;
  lambda2 = 0.0;
  jacobianSum = -DBL_MAX;
}

bool kOSARSEPLikelihoodEvaluation::isLogScale() { return true; }

bool kOSARSEPLikelihoodEvaluation::priorsApply() { return true; }

std::vector<std::string> kOSARSEPLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Y_" + column, "YB_" + column, "Ytr_" + column, "YBtr_" + column, "I_" + column};
}

double kOSARSEPLikelihoodEvaluation::scale(double b) const {
  // Only a positive transformed value raises the scale (NaN counts as 0);
  // pow(0, 0) is 1, so mu = 0 makes the scale sigma_0 + sigma_1 throughout.
  const double positive = b > 0.0 ? b : 0.0;
  return sigma0 + sigma1 * std::pow(positive, mu);
}

double kOSARSEPLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;
  // A skewness not above 0 is no law at all; the law would keep its
  // previous xi and so score this proposal as an earlier one.
  if (!(xi > 0.0)) return DBL_MAX;
  sepDistribution.setBeta(beta);
  sepDistribution.setXi(xi);

  // Rows beyond the table never count, so the walk stops at its end.
  const int first = std::max(from, 0);
  const int last = std::min(to, dataTable->numRows());
  if (jacobianPending(jacobianSum)) {
    jacobianValues.clear();
    for (int row = first; row < last; ++row) {
      if (numericRow(row)) jacobianValues.push_back({row, link.measurement()});
    }
    fillJacobianSum(&jacobianSum, lambda2, jacobianValues, "Measurement");
  }
  double logLikelihood = jacobianTerm(lambda1, jacobianSum);

  // The residual of the last measured row: a gap does not break the chain.
  double previous = 0.0;
  for (int row = first; row < last; ++row) {
    if (!numericRow(row)) continue;
    const double bcModel = boxCox(lambda1, lambda2, link.model());
    const double residual = boxCox(lambda1, lambda2, link.measurement()) - bcModel;
    const double innovation = residual - fi * previous;
    double s = scale(bcModel);
    if (s <= 0.0) s = 1.0;
    logLikelihood += sepDistribution.logLikeli(innovation / s) - std::log(s);
    previous = residual;
  }
  if (!std::isfinite(logLikelihood)) return DBL_MAX;
  return -logLikelihood;
}

void kOSARSEPLikelihoodEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;
  // A xi not above 0 is ignored by the law, which draws with its last one.
  sepDistribution.setBeta(beta);
  sepDistribution.setXi(xi);

  std::vector<double> y, yb, ytr, ybtr, innovations;
  const size_t rows = dataTable->numRows() > 1 ? dataTable->numRows() - 1 : 0;
  for (std::vector<double>* v : {&y, &yb, &ytr, &ybtr, &innovations}) v->reserve(rows);

  double previous = 0.0;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) {
    const double m = link.model();
    const double bcModel = boxCox(lambda1, lambda2, m);
    y.push_back(m);
    ytr.push_back(bcModel);
    // The scale is used as it is here; only a zero one would divide by 0.
    const double s = scale(bcModel);
    const double divisor = s == 0.0 ? 1.0 : s;
    double residual;
    if (link.numeric()) {
      const double measured = link.measurement();
      const double bcMeasured = boxCox(lambda1, lambda2, measured);
      yb.push_back(measured);
      ybtr.push_back(bcMeasured);
      residual = bcMeasured - bcModel;
    } else {
      residual = fi * previous + s * sepDistribution.generate();
      yb.push_back(inverseBoxCox(lambda1, lambda2, bcModel + residual));
      ybtr.push_back(bcModel + residual);
    }
    innovations.push_back((residual - fi * previous) / divisor);
    previous = residual;
  }

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["YB_" + column] = std::move(yb);
  (*series)["Ytr_" + column] = std::move(ytr);
  (*series)["YBtr_" + column] = std::move(ybtr);
  (*series)["I_" + column] = std::move(innovations);
}
