// The chain of the adaptive Metropolis samplers MCMC and MCMC_HAARIO.
//
// Every step proposes a point, scores it and accepts it by the Metropolis
// rule; every fifth step writes the chain's state to the sample file and a
// progress item to standard output. A failed evaluation (DBL_MAX) prints a
// group of dashes and retries the step.
//
// Proposals move each parameter on its own (normal, the proposal widths)
// during the initial scaling period, and afterwards jointly, current point +
// L z with the proposal factor L. Every `window` successful evaluations an
// adaptation window takes the acceptance rate: a rate above endRate ends the
// initial period; within the burn-in the period's widths shrink or grow,
// and after the period the variant adapts its covariance and factor. What
// the two samplers do differently (the history they keep, the covariance
// they estimate, their scale rule, their dashes, the deadlock rule) are the
// virtual members below; the loop is this class's alone.
//
// The frame around the chain (self-test, calibration, sample file, restoring
// the values) belongs to the layout's MCMC and MCMC_Haario.
#pragma once

#include <string>
#include <vector>

#include <Eigen/Dense>

class kOSSampleFile;
class kOSSamplerTarget;

// Failed evaluations in a row after which a run stops: without a bound, a
// run whose evaluations all fail would retry one step for ever and hold up
// the server.
constexpr int kMaxConsecutiveFailures = 1000;

class kOSAdaptiveMetropolis {
public:
  enum class Outcome { Finished, Stopped };

  // The numbers in which the samplers' windows differ.
  struct Rules {
    int window;           // successful evaluations per adaptation window
    double endRate;       // the initial period ends at a rate above this
    double narrowBelow;   // initial period: widths *= narrowFactor below this rate
    double narrowFactor;
    double widenAbove;    // ... and *= widenFactor above this one
    double widenFactor;
  };

  // A chain of parameters values; iterations sample rows, the first
  // burnIn of them the burn-in, 5 steps per row. logScale: the score is a
  // negative log likelihood (otherwise a Nash-Sutcliffe ratio).
  kOSAdaptiveMetropolis(const Rules& rules, kOSSamplerTarget& target, kOSSampleFile& file,
                        int parameters, int iterations, int burnIn, bool logScale);
  virtual ~kOSAdaptiveMetropolis();
  kOSAdaptiveMetropolis(const kOSAdaptiveMetropolis&) = delete;
  kOSAdaptiveMetropolis& operator=(const kOSAdaptiveMetropolis&) = delete;

  // The chain starts at point (one value per parameter), scored score; best
  // is the lowest score found before (the best-solution files hold it).
  // Widths |value| / 12.
  void start(const std::vector<double>& point, double score, double best);
  // Steps until 5 * iterations steps are done (Finished) or the run ends
  // early with its message (Stopped).
  Outcome run();

  // --- state, for the frame and for tests ------------------------------------
  long long steps() const { return S; }
  long long burnInSteps() const { return B; }
  bool inInitialPeriod() const { return initialPeriod; }
  double proposalScale() const { return scale; }
  const std::vector<double>& proposalWidths() const { return widths; }
  const std::vector<double>& currentPoint() const { return current; }
  const Eigen::MatrixXd& covariance() const { return covarianceMatrix; }
  const Eigen::MatrixXd& proposalFactor() const { return factor; }

protected:
  // After the decision of every successful step (accepted: the proposal was
  // taken); tries already counts the step.
  virtual void record(bool accepted) = 0;
  // The dashes of a failed evaluation at step s.
  virtual int dashes(long long s) const = 0;
  // After a failed evaluation: whether the run is stuck in adapting and ends
  // (the variant prints its message).
  virtual bool deadlocked() { return false; }
  // At the window that ends the initial period, after its announcement:
  // the covariance of the period. False ends the run (message printed).
  virtual bool endInitialPeriod() = 0;
  // At every window within the burn-in after the initial period (also the
  // one that ends it): covariance, scale and factor.
  virtual void adaptProposal(double rate) = 0;

  // The Cholesky factor of m; empty when there is none (also when there is
  // no memory for it).
  static Eigen::MatrixXd factorOf(const Eigen::MatrixXd& m);
  // factor = the Cholesky factor of m; when there is none, the error line
  // and the factor stays as it was.
  void factorise(const Eigen::MatrixXd& m);
  // Whether m can serve as the covariance of the n parameters.
  bool usableCovariance(const Eigen::MatrixXd& m) const;
  // The number of decimal digits of value (1 for 0).
  static int decimalDigits(long long value);

  kOSSamplerTarget& target;
  const Rules rules;
  const int n;                   // parameters
  const long long S;             // steps
  const long long B;             // burn-in steps
  long long s;                   // the step being made
  int tries;                     // successful evaluations in this window
  int accepted;                  // accepted proposals in this window
  int failures;                  // failed evaluations since the last window
  bool initialPeriod;
  double scale;                  // proposal scale
  std::vector<double> current;   // the chain's point and its score
  double currentScore;
  std::vector<double> widths;    // per-parameter proposal widths
  Eigen::MatrixXd covarianceMatrix;
  Eigen::MatrixXd factor;        // empty until a factorisation succeeded

private:
  void propose();
  double acceptance(double L) const;
  // The window's statistics; false when the run ends.
  bool adaptationWindow();
  void printFailure();

  kOSSampleFile& file;
  const bool logScale;
  std::vector<double> proposal;
  std::vector<double> z;
  double bestScore;
  int consecutiveFailures;
  int thinning;
  int ratePercent;               // the last window's rate, whole percent
};
