// The MCMC command's chain with scripted scores and draws: its adaptation
// windows, acceptance rule, history, best files, failures and import.
#include "analyses/kOSMCMCSampler.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyses/covarianceMatrices.h"
#include "support/StdoutCapture.h"
#include "SamplerChain.h"

namespace {

using namespace samplerchain;
using Outcome = kOSAdaptiveMetropolis::Outcome;

class MCMCChain : public SamplerChain<kOSMCMCSampler> {};

// One window of 1000 evaluations within the burn-in, k of them accepted.
// The end of the period is decided before the widths: a rate above 0.15 ends
// it and leaves the widths alone, so the widening branch is never reached.
TEST_F(MCMCChain, TheFirstWindowShrinksTheWidthsOrEndsThePeriod) {
  const FirstWindowCase cases[] = {
      {0, 0.8, false, "0%"},
      {149, 0.8, false, "14%"},
      // Exactly 0.15: neither narrower nor over; the line shows the scale.
      {150, 1.0, false, "15%"},
      {151, 1.0, true, "15%"},
      // 0.29 * 100 is 28.999...: truncated.
      {290, 1.0, true, "28%"},
      {900, 1.0, true, "90%"},
  };
  for (const FirstWindowCase& c : cases) {
    SCOPED_TRACE(c.accepted);
    firstWindow(c, 1000);
  }
}

// The history is the chain after each decision, repeats included; the
// period's covariance is computed from it with correlations clamped.
TEST_F(MCMCChain, ThePeriodsCovarianceComesFromThePostDecisionStates) {
  std::vector<std::vector<double>> states(2);
  std::vector<double> current = {50.0, -20.0};
  target.uniformOf = [](long call) { return call % 3 == 0 ? kReject : kAccept; };
  target.scoreOf = [&](long call, const std::vector<double>& point) {
    if (call % 3 != 0) current = point;
    states[0].push_back(current[0]);
    states[1].push_back(current[1]);
    return 1.0;
  };
  // The second parameter follows the first closely: its correlation is
  // clamped.
  std::mt19937 engine(7);
  std::normal_distribution<double> noise;
  double shared = 0.0;
  target.deviateOf = [&](long, int i) {
    if (i == 0) shared = noise(engine);
    return i == 0 ? shared : -shared + 0.05 * noise(engine);
  };
  // Burn-in 0: the window that ends the period lies after it, so nothing
  // blends the covariance and no factor is made.
  kOSMCMCSampler& sampler = chain(current, 400, 0);
  EXPECT_EQ(run(), Outcome::Finished);
  ASSERT_FALSE(sampler.inInitialPeriod());
  states[0].resize(1000);
  states[1].resize(1000);
  EXPECT_EQ(sampler.covariance(), covarMatrix2(states, 0.95));
  EXPECT_LT(sampler.covariance()(0, 1), 0.0);
  EXPECT_EQ(sampler.proposalFactor().size(), 0);
  // Without a factor the parameters move one by one to the end.
  EXPECT_EQ(target.normals, 0);
  EXPECT_EQ(target.perParameter, 2000);
}

// Within the burn-in, the window that ends the period also makes the factor
// at once; later windows blend the covariance and change the scale
// cumulatively; the factor is that of scale^2 x covariance.
TEST_F(MCMCChain, BurnInWindowsBlendTheCovarianceAndScaleTheFactor) {
  struct Case {
    int secondWindowAccepted;
    double scale;
    const char* line;
  };
  const Case cases[] = {
      {100, 0.9, "\n*** Narrowing proposal distribution (to 0.900000) ***\n"},
      {300, 1.0, nullptr},
      {500, 1.1, "\n*** Widening proposal distribution (to 1.100000) ***\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondWindowAccepted);
    fresh();
    // First window: 0.3 (ends the period, keeps the scale at 1); second:
    // c.secondWindowAccepted of 1000.
    target.uniformOf = [&](long call) {
      if (call < 1000) return call % 10 < 3 ? kAccept : kReject;
      return call - 1000 < c.secondWindowAccepted ? kAccept : kReject;
    };
    kOSMCMCSampler& sampler = chain({3.0, 40.0}, 400, 400);
    EXPECT_EQ(run(), Outcome::Finished);
    // Joint proposals from the step after the first window.
    EXPECT_EQ(target.perParameter, 1000);
    EXPECT_EQ(target.normals, 2 * 1000);
    EXPECT_DOUBLE_EQ(sampler.proposalScale(), c.scale);
    const Eigen::MatrixXd& L = sampler.proposalFactor();
    ASSERT_EQ(L.rows(), 2);
    const Eigen::MatrixXd expected = c.scale * c.scale * sampler.covariance();
    EXPECT_LT((L * L.transpose() - expected).norm(), 1e-12 * expected.norm());
    if (c.line != nullptr) {
      EXPECT_TRUE(printedHas(c.line)) << printed;
    } else {
      EXPECT_FALSE(printedHas("Narrowing") || printedHas("Widening")) << printed;
    }
    EXPECT_TRUE(target.errors.empty());
  }
}

// A history without spread has no factor: the first factorisation fails,
// there is no earlier factor to keep, and the parameters go on moving one by
// one. (1000 keeps the history's mean exact, so its variance is exactly 0.)
TEST_F(MCMCChain, AFailedFirstFactorisationKeepsPerParameterProposals) {
  target.deviateOf = [](long, int) { return 0.0; };
  kOSMCMCSampler& sampler = chain({1000.0}, 400, 400);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_FALSE(sampler.inInitialPeriod());
  EXPECT_EQ(sampler.proposalFactor().size(), 0);
  EXPECT_EQ(target.normals, 0);
  EXPECT_EQ(target.perParameter, 2000);
  const std::vector<std::string> expected(2,
                                          "Cholesky decomposition failed, reverting to backup matrix.");
  EXPECT_EQ(target.errors, expected);
}

// A history whose covariance is not finite ends the run at the period's end.
TEST_F(MCMCChain, AnInitialCovarianceThatCannotBeComputedEndsTheRun) {
  target.deviateOf = [](long call, int) { return call == 500 ? INFINITY : 1.0; };
  chain({5.0}, 400, 400);
  EXPECT_EQ(run(), Outcome::Stopped);
  EXPECT_TRUE(printedHas("\nError happened during the construction of the initial covariance "
                         "matrix. Process aborted.\n"));
  EXPECT_FALSE(printedHas("acception statistics"));
}

TEST_F(MCMCChain, AcceptanceProbabilityOnBothScales) {
  struct Case {
    bool logScale;
    double current;
    double score;
    double u;
    const char* alpha;     // as the row shows it
    bool accepted;
    const char* message;   // printed for an unusable probability
  };
  const Case cases[] = {
      // Nash-Sutcliffe: the ratio of the scores.
      {false, 0.2, 0.4, 0.499, "0.500000", true, nullptr},
      {false, 0.2, 0.4, 0.5, "0.500000", false, nullptr},
      // A score of 0 is never taken, not even against u = 0.
      {false, 0.2, 0.0, 0.0, "-1.000000", false, nullptr},
      {false, DBL_MAX, 0.5, 0.99, "inf", true, "\nError in linear draw: a=inf Pxt="},
      // Negative log likelihood: exp of the difference, 1 when not worse.
      {true, 1.0, 1.0, 0.999, "1.000000", true, nullptr},
      {true, 1.0, 3.0, 0.1, "0.135335", true, nullptr},
      {true, 1.0, 3.0, 0.2, "0.135335", false, nullptr},
      {true, 1.0, NAN, 0.0, "nan", false, "\nError in log draw: a=nan Pxt=1.000000 Pxi=nan n=1\n"},
      // Only exactly DBL_MAX is a failed evaluation: a score just below it is
      // a step (its row is the fifth call's), never taken.
      {true, 1.0, 0.99 * DBL_MAX, 0.0, "0.000000", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.score));
    fresh();
    // Five steps, one row: the first four score about the current score and
    // are rejected (u far above any probability), the fifth is the case.
    const double neutral = c.current == DBL_MAX ? 1e308 : c.current;
    target.scoreOf = [&](long call, const std::vector<double>&) {
      return call < 4 ? neutral : c.score;
    };
    target.uniformOf = [&](long call) { return call < 4 ? 1e9 : c.u; };
    chain({7.0}, 1, 0, c.logScale, c.current, 0.0);
    EXPECT_EQ(run(), Outcome::Finished);
    const std::vector<std::string> lines = rows();
    ASSERT_EQ(lines.size(), 1u);
    char evaluation[400];
    snprintf(evaluation, sizeof evaluation, "\t%lf\t%s\t", c.accepted ? c.score : c.current,
             c.alpha);
    EXPECT_NE(lines[0].find(evaluation), std::string::npos) << lines[0];
    if (c.message != nullptr) {
      EXPECT_TRUE(printedHas(c.message)) << printed;
    } else {
      EXPECT_FALSE(printedHas("Error in")) << printed;
    }
  }
}

// Only a strictly lower score rewrites the best files, before the decision,
// with the proposal installed.
TEST_F(MCMCChain, BestFilesForStrictlyLowerScoresOnly) {
  const std::vector<double> scores = {2.0, 1.0, 0.5, 0.5, DBL_MAX, 0.7, 0.25};
  std::vector<std::vector<double>> proposals;
  target.scoreOf = [&](long call, const std::vector<double>& point) {
    proposals.push_back(point);
    return call < static_cast<long>(scores.size()) ? scores[call] : 3.0;
  };
  // Everything rejected: the best rule does not depend on the decision.
  target.uniformOf = [](long) { return kReject; };
  chain({7.0}, 2, 0, true, 2.0, 1.0);
  EXPECT_EQ(run(), Outcome::Finished);
  ASSERT_EQ(target.bestSaves.size(), 2u);
  EXPECT_EQ(target.bestSaves[0], proposals[2]);
  EXPECT_EQ(target.bestSaves[1], proposals[6]);
}

TEST_F(MCMCChain, TheStatisticsLineShowsTheCurrentScoreNotTheBest) {
  target.scoreOf = [](long, const std::vector<double>&) { return 5.0; };
  chain({7.0}, 200, 0, true, 5.0, 1.0);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_TRUE(printedHas("*** Current best likelihood point: [5.000000] ***\n")) << printed;
}

// One dash per decimal digit of the step (one at step 0), then a blank; the
// step is retried and the progress numbers stay the row numbers.
TEST_F(MCMCChain, FailedEvaluationsPrintADashPerDigitOfTheStep) {
  // With every evaluation succeeding, call k is step k; a failure shifts the
  // later ones by one.
  const std::vector<long> failingCalls = {0, 10, 12, 12348};  // steps 0, 9, 10, 12345
  target.scoreOf = [&](long call, const std::vector<double>&) {
    for (long failing : failingCalls) {
      if (call == failing) return DBL_MAX;
    }
    return 1.0;
  };
  chain({7.0}, 2470, 0);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_EQ(printed.rfind("- *0 - *1 -- ", 0), 0u) << printed.substr(0, 40);
  EXPECT_TRUE(printedHas(" 2468 ----- 2469 ")) << printed.substr(printed.size() - 100);
  EXPECT_EQ(rows().size(), 2470u);
}

// Failures without end stop the run: within the burn-in, with no success
// since the last window, as a deadlock; otherwise after 1000 in a row.
TEST_F(MCMCChain, RunsWhoseEvaluationsKeepFailingEnd) {
  struct Case {
    int burnIn;
    long successes;  // evaluations before every further one fails
    bool deadlock;
  };
  const Case cases[] = {
      {0, 0, true},        // step 0 is within a burn-in of 0 steps
      {10, 20, false},     // in the burn-in, but successes since the start
      {1, 10, false},      // after the burn-in
      {400, 1000, true},   // the window at step 999 cleared the successes
      {400, 1001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.successes);
    fresh();
    target.scoreOf = [&](long call, const std::vector<double>&) {
      return call < c.successes ? 1.0 : DBL_MAX;
    };
    chain({7.0}, 1000, c.burnIn);
    EXPECT_EQ(run(), Outcome::Stopped);
    EXPECT_EQ(target.scores, c.successes + 1000);
    const std::string block =
        c.deadlock ? "\n*** DEADLOCK REACHED WITH ADAPTING THE PROPOSAL DISTRIBUTION ***\n"
                   : "\n*** SAMPLING STOPPED AFTER 1000 CONSECUTIVE FAILED EVALUATIONS ***\n";
    char values[64];
    snprintf(values, sizeof values, "Actual parameter values:\n\tp0:\t%lf\n", target.installed[0]);
    EXPECT_EQ(printed.substr(printed.size() - block.size() - std::string(values).size()),
              block + values);
  }
}

// An imported matrix that fits and factorises replaces the initial period;
// any other is reported (an empty one silently) and the period runs.
TEST_F(MCMCChain, ImportedProposalMatrix) {
  struct Case {
    Eigen::MatrixXd matrix;
    bool used;
    const char* error;
  };
  Eigen::MatrixXd wide(2, 2);
  wide << 4, 0, 0, 4;
  const Case cases[] = {
      {Eigen::MatrixXd::Constant(1, 1, 4.0), true, nullptr},
      {wide, false,
       "Proposal matrix of 2 x 2 does not fit 1 parameters, not using imported proposal matrix."},
      {Eigen::MatrixXd::Constant(1, 1, -1.0), false,
       "Cholesky decomposition failed, not using imported proposal matrix."},
      {Eigen::MatrixXd(), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix.rows());
    fresh();
    kOSMCMCSampler& sampler = chain({7.0}, 3, 1);
    std::string imported;
    {
      StdoutCapture capture;
      sampler.importProposal(c.matrix);
      imported = capture.release();
    }
    EXPECT_EQ(imported, c.used ? "*** Using imported proposal matrix ***\n\n" : "");
    EXPECT_EQ(target.errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    EXPECT_EQ(run(), Outcome::Finished);
    // The imported factor is used unscaled; the progress marks no initial
    // period.
    EXPECT_EQ(printed, c.used ? "*0 1 2 " : "**0 *1 *2 ");
    EXPECT_EQ(target.normals, c.used ? 15 : 0);
    if (c.used) {
      EXPECT_EQ(sampler.proposalFactor(), Eigen::MatrixXd::Constant(1, 1, 2.0));
    }
    // A matrix that does not fit stays the covariance (and is saved back
    // when the period never ends).
    EXPECT_EQ(sampler.covariance(), c.matrix);
  }
}

}  // namespace
