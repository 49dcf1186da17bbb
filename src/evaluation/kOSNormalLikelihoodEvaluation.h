// Normal error model: the negative log likelihood of independent normal
// residuals BC(m) - BC(y) with standard deviation sigma, on Box-Cox
// transformed values, with measurements at or below a limit of quantification
// scored as censored (log of the normal distribution function), plus the
// Box-Cox Jacobian term. It is also the base of the two quantile error models.
//
// Settings: "sigma" (default 1), "lambda_1" (1), "lambda_2" (0), "LOQ"
// (-DBL_MAX: no censoring). Non-finite point terms print a warning block and
// are summed all the same; the evaluator turns a non-finite score into a
// failed evaluation.
//
// Sample series (for the series runs and the samplers' best-solution files),
// each named by its prefix and the modelled column: "Y_" the simulation,
// "Ytr_" its transform, "YE_" and "YEtr_" the measurements where there are
// any and error-model realisations around the simulation elsewhere.
#pragma once

#include "evaluation/kOSEvaluatorMethod.h"
#include "numerics/kOSRandomNormalGenerator.h"

class kOSNormalLikelihoodEvaluation : public kOSEvaluatorMethod {
public:
  // Makes the model's own normal distribution (0, 1), which seeds it from the
  // clock and reseeds the process-wide generator.
  kOSNormalLikelihoodEvaluation();
  ~kOSNormalLikelihoodEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  bool isLogScale() override;
  bool priorsApply() override;
  std::vector<std::string> sampleSeriesNames() override;
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  double evaluate(int from, int to) override;

  double lambda1;
  double lambda2;
  kOSRandomNormalGenerator normalDistribution;
  double sigma;
  double loq;
  // The cached Jacobian sum; -DBL_MAX until the first evaluation with a
  // numeric row fills it.
  double jacobianSum;
};
