// The chain of the MCMC_HAARIO command: Haario's adaptive Metropolis sampler,
// whose proposal covariance is that of the points the chain has accepted.
//
// Windows of 100 successful evaluations. The initial period ends at a rate
// above 0.25; within the burn-in its widths shrink by 0.9 below 0.2 (a rate
// above 0.4 would widen them by 1.1, but such a window has already ended the
// period). Every accepted point of the first 75 % of the steps is stored.
// After the period, every burn-in window takes the covariance of the later
// half of the stored points, times (m - 1) / m, picks a scale for that window
// alone (0.8 below a rate of 0.15, 1.2 above 0.4, else 1) and factorises
// scale x covariance (the scale is not squared). A factorisation that fails
// keeps the old factor. There is no deadlock rule: the core's bound on
// consecutive failures ends a run that cannot evaluate.
#pragma once

#include <cstddef>
#include <vector>

#include "analyses/kOSAdaptiveMetropolis.h"

class kOSHaarioSampler : public kOSAdaptiveMetropolis {
public:
  kOSHaarioSampler(kOSSamplerTarget& target, kOSSampleFile& file, int parameters, int iterations,
                   int burnIn, bool logScale);

  // The stored points of parameter i (for tests).
  const std::vector<double>& history(int i) const { return points[i]; }
  std::size_t storedPoints() const { return points.empty() ? 0 : points[0].size(); }

protected:
  void record(bool accepted) override;
  int dashes(long long s) const override;
  bool endInitialPeriod() override;
  void adaptProposal(double rate) override;

private:
  // covariance = weight x the covariance of the stored points from position
  // start on; when it cannot be computed, the error line and the matrix
  // stays as it was.
  void takeCovariance(std::size_t start, double weight);

  // points[i][k]: parameter i of the k-th stored point.
  std::vector<std::vector<double>> points;
  // The steps from which on no point is stored (0.75 S).
  const double storeBelow;
};
