/*
 * Runs the chain for S steps; each step proposes a point, scores it through the target, accepts or
 * rejects it, then passes the outcome to the variant's record. A failed score repeats the same
 * step s and leaves the chain unchanged, until the variant's deadlocked or kMaxConsecutiveFailures
 * stops the run. Every rules.window successful evaluations, adaptationWindow evaluates the
 * acceptance rate and resets the window counters. run works from the point, widths and scores that
 * start sets.
 */
#include "analyses/kOSAdaptiveMetropolis.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>

#include "analyses/covarianceMatrices.h"
#include "analyses/kOSSampleFile.h"
#include "analyses/kOSSamplerTarget.h"

namespace {

// Every fifth step is a row of the sample file.
constexpr int kThinning = 5;

}  // namespace

// The products are taken in long long so that five times iterations cannot overflow int;
// iterations = 1000 gives S = 5000.
kOSAdaptiveMetropolis::kOSAdaptiveMetropolis(const Rules& rules, kOSSamplerTarget& target,
                                             kOSSampleFile& file, int parameters, int iterations,
                                             int burnIn, bool logScale)
    : target(target), rules(rules), n(parameters),
      S(static_cast<long long>(kThinning) * iterations),
      B(static_cast<long long>(kThinning) * burnIn), s(0), tries(0), accepted(0), failures(0),
      initialPeriod(true), scale(1.0), current(parameters, 0.0), currentScore(DBL_MAX),
      widths(parameters, 0.0), file(file), logScale(logScale), proposal(parameters, 0.0),
      z(parameters, 0.0), bestScore(DBL_MAX), consecutiveFailures(0), thinning(0),
      ratePercent(0) {}

kOSAdaptiveMetropolis::~kOSAdaptiveMetropolis() = default;

void kOSAdaptiveMetropolis::start(const std::vector<double>& point, double score, double best) {
  // A point shorter than n leaves the remaining parameters at 0 with width 0; for example, a value
  // of 6.0 gets width 0.5.
  for (int i = 0; i < n && i < static_cast<int>(point.size()); ++i) {
    current[i] = point[i];
    widths[i] = std::fabs(point[i]) / 12.0;
  }
  currentScore = score;
  bestScore = best;
}

kOSAdaptiveMetropolis::Outcome kOSAdaptiveMetropolis::run() {
  while (s < S) {
    propose();
    const double L = target.score(proposal);
    if (L == DBL_MAX) {
      // The step is tried again with a new proposal; nothing of the chain
      // changes.
      ++failures;
      ++consecutiveFailures;
      printFailure();
      if (deadlocked()) return Outcome::Stopped;
      if (consecutiveFailures >= kMaxConsecutiveFailures) {
        printf("\n*** SAMPLING STOPPED AFTER %d CONSECUTIVE FAILED EVALUATIONS ***\n",
               kMaxConsecutiveFailures);
        printf("Actual parameter values:\n");
        target.printInstalledValues();
        return Outcome::Stopped;
      }
      file.writeFullBlock();
      continue;
    }
    consecutiveFailures = 0;

    // The store holds the proposal now: the files describe it.
    if (L < bestScore) {
      // This runs before the accept decision, so a proposal that is then rejected can still become
      // the best.
      target.saveBest();
      bestScore = L;
    }
    ++tries;
    const double alpha = acceptance(L);
    const double u = target.uniform();
    const bool accept = alpha > u;
    if (accept) {
      currentScore = L;
      current = proposal;
      ++accepted;
    }
    record(accept);

    // Since thinning and s both advance only on successful steps, thinning reaches 5 at s = 4, 9,
    // ..., which gives rows 0, 1, ... as s / 5.
    if (++thinning == kThinning) {
      file.appendRow(static_cast<int>(s / kThinning), current, currentScore, alpha, u, s >= B,
                     ratePercent);
      if (initialPeriod) printf("*");
      if (s < B) printf("*");
      printf("%d ", static_cast<int>(s / kThinning));
      fflush(stdout);
      thinning = 0;
    }
    // tries counts only successful evaluations, so failed ones never bring a window closer.
    if (tries == rules.window && !adaptationWindow()) return Outcome::Stopped;
    file.writeFullBlock();
    ++s;
  }
  return Outcome::Finished;
}

void kOSAdaptiveMetropolis::propose() {
  // A factor of another size cannot move this chain; until one fits, the
  // parameters keep moving one by one.
  if (initialPeriod || factor.rows() != n || factor.cols() != n) {
    target.perParameterDraws(current, widths, proposal);
    return;
  }
  for (int i = 0; i < n; ++i) z[i] = target.standardNormal();
  // The sizes always agree here: factor is n x n, as checked above, and z, current and proposal
  // each hold n entries.
  multivariateNormal(factor, z, current, proposal);
}

double kOSAdaptiveMetropolis::acceptance(double L) const {
  double alpha;
  if (logScale) {
    // Example: with currentScore 10 and L 11, alpha = e^-1 ≈ 0.37.
    alpha = L <= currentScore ? 1.0 : std::exp(currentScore - L);
  } else {
    // The Nash-Sutcliffe ratio: a score of 0 (or none) is never taken.
    alpha = (L == 0.0 || !std::isfinite(L)) ? -1.0 : currentScore / L;
  }
  if (!std::isfinite(alpha)) {
    printf("\nError in %s draw: a=%lf Pxt=%lf Pxi=%lf n=%d\n", logScale ? "log" : "linear", alpha,
           currentScore, L, n);
  }
  return alpha;
}

bool kOSAdaptiveMetropolis::adaptationWindow() {
  // This runs only when tries equals rules.window; for window 100 and 23 accepted, the rate is
  // 0.23 and ratePercent is 23.
  const double rate = static_cast<double>(accepted) / tries;
  // The end of the period is decided first: a window that ends it adapts no
  // width.
  if (initialPeriod && rate > rules.endRate) {
    printf("\n\n*** INITIAL SCALING PERIOD IS OVER. ***\n\n");
    initialPeriod = false;
    scale = 1.0;
    if (!endInitialPeriod()) return false;
  }
  // When this window has just ended the period, a burn-in step goes directly to adaptProposal.
  if (s < B) {
    if (initialPeriod) {
      double f = 1.0;
      if (rate < rules.narrowBelow) {
        f = rules.narrowFactor;
      } else if (rate > rules.widenAbove) {
        f = rules.widenFactor;
      }
      // scale keeps the running product of the factors, so two windows with factor 0.5 give scale
      // 0.25 and widths at a quarter.
      scale *= f;
      printf("\n*** Adjusting initial proposal width (to %lf) ***\n", scale);
      for (double& width : widths) width *= f;
    } else {
      adaptProposal(rate);
    }
  }
  ratePercent = static_cast<int>(rate * 100.0);
  printf("\n*** Last %d rounds acception statistics: %d%% ***\n", rules.window, ratePercent);
  printf("*** Current best likelihood point: [%lf] ***\n", currentScore);
  tries = 0;
  accepted = 0;
  failures = 0;
  return true;
}

void kOSAdaptiveMetropolis::printFailure() {
  for (int i = dashes(s); i > 0; --i) putchar('-');
  putchar(' ');
  fflush(stdout);
}

Eigen::MatrixXd kOSAdaptiveMetropolis::factorOf(const Eigen::MatrixXd& m) {
  try {
    return choleskyDecomposition(m);
  } catch (const std::exception&) {
    // No memory for the factor: as good as no factor.
    return Eigen::MatrixXd();
  }
}

void kOSAdaptiveMetropolis::factorise(const Eigen::MatrixXd& m) {
  Eigen::MatrixXd next = factorOf(m);
  // After a failure the previous factor remains, and propose keeps using it.
  if (next.rows() == 0) {
    target.reportError("Cholesky decomposition failed, reverting to backup matrix.");
    return;
  }
  factor = next;
}

bool kOSAdaptiveMetropolis::usableCovariance(const Eigen::MatrixXd& m) const {
  return m.rows() == n && m.cols() == n && m.allFinite();
}

int kOSAdaptiveMetropolis::decimalDigits(long long value) {
  int digits = 1;
  // Example: 12345 gives 5 digits; 0 and negative values give 1.
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}
