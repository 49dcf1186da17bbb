// Quantile error model: compares the distributions of the measured and the
// modelled values of a column pair through their type-7 quantiles on the raw
// scale. Each measured quantile qy_k is scored by a normal density around the
// modelled quantile qm_k with the asymptotic variance of a sample quantile,
// sigma * p_k (1 - p_k) / f_k^2, f_k the kernel density of the modelled
// values at qm_k. "sigma" scales the variance here, not the standard
// deviation.
//
// No Box-Cox transform and no Jacobian term (lambda_1 and lambda_2 stay 1
// and 0; jacobianSum is unused). When the kernel density cannot be estimated
// (no numeric row, a single value, or modelled values without spread) the
// score is DBL_MAX.
//
// Settings: "sigma" (default 1), "LOQ" (scoring starts one index before the
// first measured quantile above it) and "quantspacing" (as the quantile-normal
// model).
//
// Sample series: "Y_" the simulation of every row after the first, "Q_" its
// quantiles, "QE_" one draw around each with the standard deviation that
// evaluate uses; all NaN when the density of Y_ cannot be estimated.
#pragma once

#include "evaluation/kOSNormalLikelihoodEvaluation.h"

class kOSQuantileLikelihoodEvaluation : public kOSNormalLikelihoodEvaluation {
public:
  kOSQuantileLikelihoodEvaluation();
  ~kOSQuantileLikelihoodEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  void initDefaultParams() override;
  std::vector<std::string> sampleSeriesNames() override;
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  double evaluate(int from, int to) override;

  // Rebuilds the probabilities from quantSpacing.
  void populateProbs();

  std::vector<double> probabilities;
  double quantSpacing;

private:
  // The standard deviation of a sample quantile at probability p whose
  // sample has density f there.
  double quantileSpread(double p, double f) const;

  // Scratch of evaluate, kept so that scoring reuses its storage.
  std::vector<double> measured, modelled, measuredQuantiles, modelledQuantiles;
};
