/*
 * Implements the MCMC command's chain on the adaptive Metropolis core. Each call to record copies
 * the chain's state into a fixed window of 1000 slots per parameter. When the initial period ends,
 * the window's clamped covariance becomes the proposal covariance. Each later adaptation blends a
 * fresh window covariance into it and factorises the scaled result. An imported matrix that fits
 * and factorises skips the initial period.
 */
#include "analyses/kOSMCMCSampler.h"

#include <cstdio>
#include <exception>

#include "analyses/covarianceMatrices.h"
#include "analyses/kOSSamplerTarget.h"

namespace {

// The states table is sized to this window, one slot per successful evaluation.
constexpr int kWindow = 1000;
// The clamp of the chain's correlations.
constexpr double kMaxSquaredCorrelation = 0.95;
// Failed evaluations without a success, within the burn-in, that end a run.
constexpr int kDeadlockFailures = 1000;

const kOSAdaptiveMetropolis::Rules kRules = {kWindow, 0.15, 0.15, 0.8, 0.4, 1.2};

}  // namespace

kOSMCMCSampler::kOSMCMCSampler(kOSSamplerTarget& target, kOSSampleFile& file, int parameters,
                               int iterations, int burnIn, bool logScale)
    : kOSAdaptiveMetropolis(kRules, target, file, parameters, iterations, burnIn, logScale),
      states(parameters, std::vector<double>(kWindow, 0.0)) {}

void kOSMCMCSampler::importProposal(const Eigen::MatrixXd& matrix) {
  if (matrix.rows() < 1 || matrix.cols() < 1) return;
  covarianceMatrix = matrix;
  if (matrix.rows() != n || matrix.cols() != n) {
    char message[160];
    snprintf(message, sizeof message,
             "Proposal matrix of %d x %d does not fit %d parameters, not using imported proposal "
             "matrix.",
             static_cast<int>(matrix.rows()), static_cast<int>(matrix.cols()), n);
    target.reportError(message);
    return;
  }
  // An empty result means the Cholesky factorisation failed; the old factor then stays.
  Eigen::MatrixXd imported = factorOf(matrix);
  if (imported.rows() == 0) {
    target.reportError("Cholesky decomposition failed, not using imported proposal matrix.");
    return;
  }
  factor = imported;
  // Clearing the flag skips the initial period, so the chain starts on the imported factor.
  initialPeriod = false;
  printf("*** Using imported proposal matrix ***\n\n");
  fflush(stdout);
}

void kOSMCMCSampler::record(bool) {
  if (!initialPeriod && s >= B) return;
  // The slot is the window's current success count minus one; a rejected proposal writes the
  // unchanged state again.
  for (int i = 0; i < n; ++i) states[i][tries - 1] = current[i];
}

int kOSMCMCSampler::dashes(long long step) const { return decimalDigits(step); }

bool kOSMCMCSampler::deadlocked() {
  // A deadlock counts only within the burn-in and only while the window has no success yet.
  if (s > B || tries > 0 || failures < kDeadlockFailures) return false;
  printf("\n*** DEADLOCK REACHED WITH ADAPTING THE PROPOSAL DISTRIBUTION ***\n");
  printf("Actual parameter values:\n");
  target.printInstalledValues();
  return true;
}

Eigen::MatrixXd kOSMCMCSampler::historyCovariance() const {
  try {
    Eigen::MatrixXd result = covarMatrix2(states, kMaxSquaredCorrelation);
    if (usableCovariance(result)) return result;
  } catch (const std::exception&) {
  }
  return Eigen::MatrixXd();
}

bool kOSMCMCSampler::endInitialPeriod() {
  covarianceMatrix = historyCovariance();
  if (covarianceMatrix.rows() == 0) {
    printf("\nError happened during the construction of the initial covariance matrix. Process "
           "aborted.\n");
    return false;
  }
  return true;
}

void kOSMCMCSampler::adaptProposal(double rate) {
  const Eigen::MatrixXd recent = historyCovariance();
  if (recent.rows() == 0 || !usableCovariance(covarianceMatrix)) {
    target.reportError("Covariance matrix calculation failed, reverting to backup matrix.");
  } else {
    // Blending a variance of 4 with a recent 2 gives 3.8.
    covarianceMatrix = 0.9 * covarianceMatrix + 0.1 * recent;
  }
  if (rate < 0.15) {
    scale *= 0.9;
    printf("\n*** Narrowing proposal distribution (to %lf) ***\n", scale);
  } else if (rate > 0.4) {
    scale *= 1.1;
    printf("\n*** Widening proposal distribution (to %lf) ***\n", scale);
  }
  // Squaring the scale makes the proposal's spread grow by the scale itself; a scale of 1.1 gives
  // 1.21 times the covariance.
  factorise(scale * scale * covarianceMatrix);
}
