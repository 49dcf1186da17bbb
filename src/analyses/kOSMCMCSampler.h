// The chain of the MCMC command: the adaptive Metropolis sampler whose
// proposal covariance is blended, window by window through the burn-in, with
// the covariance of the chain's last 1000 states.
//
// Windows of 1000 successful evaluations. The initial period ends at a rate
// above 0.15 with the covariance of the recorded states (correlations
// clamped to +-sqrt(0.95)); within the burn-in its widths shrink by 0.8 below
// 0.15 (a rate above 0.4 would widen them by 1.2, but such a window has
// already ended the period). After it, every burn-in window blends 0.9 of
// the old covariance with 0.1 of the new one, narrows the scale by 0.9 below
// 0.15 or widens it by 1.1 above 0.4 (cumulatively), and factorises
// scale^2 x covariance. A covariance that cannot be computed keeps the old
// one; a factorisation that fails keeps the old factor.
//
// A run that cannot adapt because nothing evaluates ends: within the burn-in,
// 1000 failed evaluations without a success since the last window.
#pragma once

#include <vector>

#include "analyses/kOSAdaptiveMetropolis.h"

class kOSMCMCSampler : public kOSAdaptiveMetropolis {
public:
  kOSMCMCSampler(kOSSamplerTarget& target, kOSSampleFile& file, int parameters, int iterations,
                 int burnIn, bool logScale);

  // A proposal matrix from an earlier run (the covariance it saved): when it
  // has rows and columns it becomes the covariance, and when it factorises
  // the chain starts without the initial period ("*** Using imported
  // proposal matrix ***"). A matrix that is not n x n or does not factorise
  // is reported and the period runs as usual; an empty one is ignored.
  void importProposal(const Eigen::MatrixXd& matrix);

  // The recorded states of parameter i (for tests).
  const std::vector<double>& history(int i) const { return states[i]; }

protected:
  void record(bool accepted) override;
  int dashes(long long s) const override;
  bool deadlocked() override;
  bool endInitialPeriod() override;
  void adaptProposal(double rate) override;

private:
  // The covariance of the recorded states, or an empty matrix when it
  // cannot be computed.
  Eigen::MatrixXd historyCovariance() const;

  // The chain's state after each decision of the window, repeats included:
  // states[i][k] for parameter i and the k-th successful evaluation.
  std::vector<std::vector<double>> states;
};
