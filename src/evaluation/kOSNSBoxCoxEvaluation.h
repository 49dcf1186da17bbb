// Nash-Sutcliffe style error model on Box-Cox transformed values: the sum of
// squared residuals BC(y) - BC(m) over the sum of squared deviations
// BC(y) - mean(y) of the measurements, over the numeric rows of the range.
// With the defaults (lambda_1 = 1, lambda_2 = 0) it is one minus the
// Nash-Sutcliffe efficiency. Not a likelihood: no Jacobian term, no prior, no
// censoring, no sample series. For a likelihood use the normal error model.
//
// Settings: "lambda_1" (default 1), "lambda_2" (default 0).
#pragma once

#include "evaluation/kOSEvaluatorMethod.h"

class kOSNSBoxCoxEvaluation : public kOSEvaluatorMethod {
public:
  kOSNSBoxCoxEvaluation();
  ~kOSNSBoxCoxEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  // Residual sum over total sum. When the total sum is 0: 0 when the residual
  // sum is 0 as well (no numeric row, or a perfect fit of constant data), and
  // DBL_MAX otherwise (constant measurements that the model misses).
  double evaluate(int from, int to) override;

  double lambda1;
  double lambda2;
};
