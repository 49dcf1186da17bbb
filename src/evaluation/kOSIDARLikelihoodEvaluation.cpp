/*
 * Implements the input-dependent autoregressive bias likelihood. evaluate fills the Jacobian sum
 * once, from the measured values of the first range that has numeric rows. It then walks the range
 * and scores each transformed residual under a normal centred on exp(-beta) times the previous
 * residual, with a standard deviation taken from the driver value of that row. createSampleSeries
 * walks the whole table with the same recursion: it takes the residual from the measurement where
 * one is usable and draws it elsewhere. Both methods share the settings, the driver lookup and the
 * model's one normal distribution.
 */
#include "evaluation/kOSIDARLikelihoodEvaluation.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "data/kOSDataTable.h"
#include "evaluation/biasCovariance.h"
#include "evaluation/driverColumn.h"

kOSIDARLikelihoodEvaluation::kOSIDARLikelihoodEvaluation()
    : normalDistribution(0.0, 1.0, 0), beta(20.0), sigmaB2(1.0), kappa(0.0), lambda1(1.0), lambda2(0.0),
      driverPort(nullptr), jacobianSum(-DBL_MAX) {}

kOSIDARLikelihoodEvaluation::~kOSIDARLikelihoodEvaluation() {}

// Each numeric setting may turn out dynamic, so beta, sigma_b2, kappa and the lambdas can change
// between evaluations through updateDynamicParams. The driver is read as static text only.
void kOSIDARLikelihoodEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&sigmaB2, "sigma_b2", &settings, column);
  setParamValueFromMap(&beta, "beta", &settings, column);
  setParamValueFromMap(&kappa, "kappa", &settings, column);
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
  setParamValueFromMap(&driver, "driver", &settings, column);
}

bool kOSIDARLikelihoodEvaluation::wantsMapParams() { return true; }

// Making jacobianSum pending again means the next evaluate collects and fills it afresh.
void kOSIDARLikelihoodEvaluation::initDefaultParams() {
  normalDistribution.setMean(0.0);
  normalDistribution.setStdev(1.0);
  sigmaB2 = 1.0;
  beta = 20.0;
  kappa = 0.0;
  lambda1 = 1.0;
  lambda2 = 0.0;
  driver.clear();
  driverPort = nullptr;
  jacobianSum = -DBL_MAX;
}

bool kOSIDARLikelihoodEvaluation::isLogScale() { return true; }

bool kOSIDARLikelihoodEvaluation::priorsApply() { return true; }

std::vector<std::string> kOSIDARLikelihoodEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Y_" + column, "YB_" + column, "Ytr_" + column, "YBtr_" + column, "I_" + column};
}

double kOSIDARLikelihoodEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;
  driverPort = findDriverPort(dataTable, driver, modelFieldName(), &driverWarned);

  // Values are collected only while the sum is pending. Each is paired with its row so that the
  // warning can name the index. A later change of lambda_2 does not refill the sum.
  if (jacobianPending(jacobianSum)) {
    jacobianValues.clear();
    for (int row = from; row < to; ++row) {
      if (numericRow(row)) jacobianValues.push_back({row, link.measurement()});
    }
    fillJacobianSum(&jacobianSum, lambda2, jacobianValues, "Measurement");
  }
  double logLikelihood = jacobianTerm(lambda1, jacobianSum);

  // With the default beta of 20, a is about 2.06e-9, so each mean is practically 0. With beta = 1
  // and a previous residual of 0.2, the mean is 0.2 * 0.3679 = 0.0736.
  const double a = std::exp(-beta);
  // Starting at 0 centres the first numeric row of the range on 0.
  double previous = 0.0;  // residual of the last numeric row
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    const double e = boxCox(lambda1, lambda2, link.model()) - boxCox(lambda1, lambda2, link.measurement());
    const double s = std::sqrt(bias::jumpVarianceOfB(sigmaB2, beta, kappa, 0.0, driverValue(driverPort)));
    normalDistribution.setMean(a * previous);
    normalDistribution.setStdev(s);
    logLikelihood += normalDistribution.logLikeli(e);
    previous = e;
  }
  // Negated so that the evaluator can minimise it.
  return -logLikelihood;
}

void kOSIDARLikelihoodEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;
  driverPort = findDriverPort(dataTable, driver, modelFieldName(), &driverWarned);
  const double a = std::exp(-beta);
  double previous = 0.0;  // the bias of the previous row

  std::vector<double> y, yb, ytr, ybtr, innovations;
  dataTable->rewind();
  while (dataTable->stepRow() >= 0) {
    const double bcModel = boxCox(lambda1, lambda2, link.model());
    y.push_back(link.model());
    ytr.push_back(bcModel);
    const double s = std::sqrt(bias::jumpVarianceOfB(sigmaB2, beta, kappa, 0.0, driverValue(driverPort)));
    // Innovations are standardised by s; a zero s would divide by 0.
    const double scale = s == 0.0 ? 1.0 : s;
    double b;
    if (link.numeric()) {
      const double bcMeasured = boxCox(lambda1, lambda2, link.measurement());
      b = bcModel - bcMeasured;
      yb.push_back(link.measurement());
      ybtr.push_back(bcMeasured);
    } else {
      normalDistribution.setMean(a * previous);
      normalDistribution.setStdev(s);
      b = normalDistribution.generate();
      ybtr.push_back(bcModel - b);
      yb.push_back(inverseBoxCox(lambda1, lambda2, bcModel - b));
    }
    // Measured rows also yield an innovation, so the series has one entry per stepped row, like
    // the other series.
    innovations.push_back((b - a * previous) / scale);
    previous = b;
  }

  // Assigning by name replaces any earlier series of the same name in the caller's map.
  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["YB_" + column] = std::move(yb);
  (*series)["Ytr_" + column] = std::move(ytr);
  (*series)["YBtr_" + column] = std::move(ybtr);
  (*series)["I_" + column] = std::move(innovations);
}
