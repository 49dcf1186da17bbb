/*
 * Scores over two passes of the numeric rows. The first pass averages the raw measurements. The
 * second pass sums squared transformed residuals, and squared deviations of the transformed
 * measurements from that raw mean.
 */
#include "evaluation/kOSNSBoxCoxEvaluation.h"

#include <cfloat>

#include "data/kOSDataTable.h"

kOSNSBoxCoxEvaluation::kOSNSBoxCoxEvaluation() : lambda1(1.0), lambda2(0.0) {}

kOSNSBoxCoxEvaluation::~kOSNSBoxCoxEvaluation() {}

void kOSNSBoxCoxEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&lambda1, "lambda_1", &settings, column);
  setParamValueFromMap(&lambda2, "lambda_2", &settings, column);
}

bool kOSNSBoxCoxEvaluation::wantsMapParams() { return true; }

void kOSNSBoxCoxEvaluation::initDefaultParams() {
  lambda1 = 1.0;
  lambda2 = 0.0;
}

double kOSNSBoxCoxEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;

  // The mean is that of the raw measurements; the deviations below use
  // transformed values (as the score has always been defined).
  double measuredSum = 0.0;
  int count = 0;
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    measuredSum += link.measurement();
    ++count;
  }
  // Returning here avoids dividing by a zero count.
  if (count == 0) return 0.0;
  const double mean = measuredSum / count;

  double residualSum = 0.0;
  double totalSum = 0.0;
  for (int row = from; row < to; ++row) {
    if (!numericRow(row)) continue;
    const double y = boxCox(lambda1, lambda2, link.measurement());
    const double m = boxCox(lambda1, lambda2, link.model());
    residualSum += (y - m) * (y - m);
    // Because the mean is not transformed, lambda_2 shifts the deviations. With lambda_1 = 1,
    // lambda_2 = 1 and measurements 1 and 3, the mean is 2 while the transforms are 2 and 4, so
    // the total is 4 rather than 2.
    totalSum += (y - mean) * (y - mean);
  }
  if (totalSum == 0.0) return residualSum == 0.0 ? 0.0 : DBL_MAX;
  return residualSum / totalSum;
}
