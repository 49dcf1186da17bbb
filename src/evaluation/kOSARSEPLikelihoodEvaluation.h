// AR(1) error model with skew exponential power innovations: the negative log
// likelihood of residuals e = BC(y) - BC(m) (measured minus modelled, Box-Cox
// transformed) that follow a first-order autoregressive process, whose
// innovations e - fi * p (p the residual of the last measured row, across
// gaps) are skew exponential power distributed (kurtosis beta, skewness xi)
// with a scale that grows with the transformed modelled value:
// s = sigma_0 + sigma_1 * max(BC(m), 0)^mu. With every default it is the
// model of independent standard normal residuals y - m.
//
// Settings, read in this order: "sigma_0" (1), "sigma_1" (0), "beta" (0),
// "xi" (1), "fi" (0), "mu" (1), "lambda_1" (1), "lambda_2" (0); beta and xi
// reach the innovation law at every evaluate and series call, so dynamic
// ones take effect at once. A xi that is not above 0 describes no law: the
// score is DBL_MAX (the law itself would keep its previous xi, and a
// proposal xi <= 0 would get the score of an earlier xi).
//
// Sample series, each named by its prefix and the modelled column: "Y_" the
// simulation, "YB_" the measurements where there are any and a realisation
// of the fitted error process around the simulation elsewhere, "Ytr_" and
// "YBtr_" their transforms, "I_" the standardised innovations.
#pragma once

#include "evaluation/kOSEvaluatorMethod.h"
#include "numerics/kOSRandomSEPGenerator.h"

class kOSARSEPLikelihoodEvaluation : public kOSEvaluatorMethod {
public:
  // Makes the innovation law (beta 0, xi 1), which seeds it from the clock
  // and reseeds the process-wide generator.
  kOSARSEPLikelihoodEvaluation();
  ~kOSARSEPLikelihoodEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  bool isLogScale() override;
  bool priorsApply() override;
  std::vector<std::string> sampleSeriesNames() override;
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  double evaluate(int from, int to) override;

  kOSRandomSEPGenerator sepDistribution;
  double beta;
  double xi;
  double fi;
  double sigma0;
  double sigma1;
  double mu;
  double lambda1;
  double lambda2;
  // The cached Jacobian sum; -DBL_MAX until the first evaluation with a
  // numeric row fills it.
  double jacobianSum;

private:
  // The innovation scale for a transformed modelled value b.
  double scale(double b) const;
};
