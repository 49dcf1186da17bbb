// Quantile-normal error model: compares the distributions of the measured and
// the modelled values of a column pair, not their timing. It takes the
// Box-Cox transformed values of the scored rows, their type-7 quantiles qy_k
// (measured) and qm_k (modelled) at fixed probabilities, and scores each
// measured quantile by the normal density around the modelled one, divided
// by the normal probability of the interval between the neighbouring
// measured quantiles (open below at the first scored index, open above at
// the last):
//
//   score = -(lambda_1 - 1) J - sum_k [log phi_sigma(qy_k - qm_k) - log P_k]
//
// J is the Box-Cox Jacobian sum over the scored measured quantiles, cached
// like the normal model's. An interval of no mass (tied measured quantiles)
// or an infinite log density scores 0.99 * DBL_MAX: an impossible point, but
// still a finite score that optimisers can rank.
//
// Settings: those of the normal model ("sigma", "lambda_1", "lambda_2",
// "LOQ") and "quantspacing" (default 0.475: probabilities 0.025, 0.5,
// 0.975). The probabilities are built when the settings are read; a dynamic
// spacing refreshed later does not rebuild them. With a LOQ, scoring starts
// one index before the first measured quantile above BC(LOQ).
//
// Sample series: "Y_" and "Ytr_" the simulation of every row after the first
// and its transform, "Q_" and "Qtr_" their quantiles, "QEtr_" one ordered
// realisation of the transformed quantiles around Qtr_ (a Gibbs chain of
// truncated normal draws), "QE_" its inverse transform.
#pragma once

#include "evaluation/kOSNormalLikelihoodEvaluation.h"

class kOSQuantileNormalLikelihoodEvaluation : public kOSNormalLikelihoodEvaluation {
public:
  kOSQuantileNormalLikelihoodEvaluation();
  ~kOSQuantileNormalLikelihoodEvaluation() override;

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
  // Scratch of evaluate, kept so that scoring reuses its storage.
  std::vector<double> measured, modelled, measuredQuantiles, modelledQuantiles;
};
