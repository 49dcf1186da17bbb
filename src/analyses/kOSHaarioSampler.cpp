#include "analyses/kOSHaarioSampler.h"

#include <cstdio>
#include <exception>

#include "analyses/covarianceMatrices.h"
#include "analyses/kOSSamplerTarget.h"

namespace {

const kOSAdaptiveMetropolis::Rules kRules = {100, 0.25, 0.2, 0.9, 0.4, 1.1};

}  // namespace

kOSHaarioSampler::kOSHaarioSampler(kOSSamplerTarget& target, kOSSampleFile& file, int parameters,
                                   int iterations, int burnIn, bool logScale)
    : kOSAdaptiveMetropolis(kRules, target, file, parameters, iterations, burnIn, logScale),
      points(parameters), storeBelow(0.75 * static_cast<double>(S)) {}

void kOSHaarioSampler::record(bool accepted) {
  if (!initialPeriod && s >= B) {
    // No window reads the points any more: a long run must not keep them.
    if (storedPoints() > 0) {
      for (std::vector<double>& p : points) std::vector<double>().swap(p);
    }
    return;
  }
  if (!accepted || static_cast<double>(s) >= storeBelow) return;
  for (int i = 0; i < n; ++i) points[i].push_back(current[i]);
}

int kOSHaarioSampler::dashes(long long step) const {
  return step == 0 ? 1 : decimalDigits(step) - 1;
}

void kOSHaarioSampler::takeCovariance(std::size_t start, double weight) {
  try {
    const Eigen::MatrixXd next = weight * covarMatrix(points, static_cast<int>(start));
    if (usableCovariance(next)) {
      covarianceMatrix = next;
      return;
    }
  } catch (const std::exception&) {
    // No memory for the matrix: as good as none.
  }
  target.reportError("Covariance matrix calculation failed, reverting to backup matrix.");
}

bool kOSHaarioSampler::endInitialPeriod() {
  const std::size_t m = storedPoints();
  printf("Calculating the covariance matrix from the last %d accepted sets.\n",
         static_cast<int>(m));
  // Without a stored point there is no matrix yet.
  if (m > 0) takeCovariance(0, 1.0);
  printf("Ready.\n");
  return true;
}

void kOSHaarioSampler::adaptProposal(double rate) {
  const std::size_t m = storedPoints();
  if (m > 0) takeCovariance(m / 2, static_cast<double>(m - 1) / static_cast<double>(m));
  // The scale holds for this window only.
  scale = 1.0;
  if (rate < 0.15) {
    scale = 0.8;
    printf("\n*** Temporarily narrowing proposal distribution scale (to %lf) ***\n", scale);
  } else if (rate > 0.4) {
    scale = 1.2;
    printf("\n*** Temporarily widening proposal distribution scale (to %lf) ***\n", scale);
  }
  // Nothing to factorise before a matrix exists; the parameters go on
  // moving one by one.
  if (usableCovariance(covarianceMatrix)) factorise(scale * covarianceMatrix);
}
