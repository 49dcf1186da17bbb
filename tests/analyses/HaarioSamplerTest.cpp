// The MCMC_HAARIO command's chain with scripted scores and draws: its windows
// of 100, the accepted points it stores, the covariance of their later half,
// the scale of one window, its dashes and a run without burn-in.
#include "analyses/kOSHaarioSampler.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "analyses/covarianceMatrices.h"
#include "SamplerChain.h"

namespace {

using namespace samplerchain;
using Outcome = kOSAdaptiveMetropolis::Outcome;

class HaarioChain : public SamplerChain<kOSHaarioSampler> {
protected:
  // The tab-separated fields of a row.
  static size_t fieldCount(const std::string& row) {
    size_t count = 1;
    for (char c : row) count += c == '\t';
    return count;
  }
};

// One window of 100 evaluations within the burn-in, k of them accepted. The
// end of the period is decided before the widths: a rate above 0.25 ends it
// and leaves the widths alone, so the widening branch (above 0.4) is never
// reached.
TEST_F(HaarioChain, TheFirstWindowNarrowsTheWidthsOrEndsThePeriod) {
  const FirstWindowCase cases[] = {
      {0, 0.9, false, "0%"},
      {19, 0.9, false, "19%"},
      {20, 1.0, false, "20%"},
      // Exactly 0.25 does not end the period.
      {25, 1.0, false, "25%"},
      {26, 1.0, true, "26%"},
      // 0.29 * 100 is 28.999...: truncated.
      {29, 1.0, true, "28%"},
      {41, 1.0, true, "41%"},
  };
  for (const FirstWindowCase& c : cases) {
    SCOPED_TRACE(c.accepted);
    firstWindow(c, 100);
    // Every accepted point is stored; the period's end names their number.
    char over[160];
    snprintf(over, sizeof over,
             "\n\n*** INITIAL SCALING PERIOD IS OVER. ***\n\n"
             "Calculating the covariance matrix from the last %d accepted sets.\nReady.\n",
             c.accepted);
    EXPECT_EQ(printedHas(over), c.periodEnds) << printed;
  }
}

// The first window ends the period (0.3, scale 1); each later burn-in window
// sets the scale afresh from its own rate, whatever the window before chose,
// and the factor is that of scale x covariance, not squared.
TEST_F(HaarioChain, EachBurnInWindowScalesItsOwnFactor) {
  struct Case {
    int secondAccepted;
    int thirdAccepted;
    double scale;
    int narrowings;  // of the two later windows
    int widenings;
  };
  const Case cases[] = {
      {45, 10, 0.8, 1, 1},
      {10, 30, 1.0, 1, 0},
      {10, 45, 1.2, 1, 1},
      {45, 45, 1.2, 0, 2},
  };
  const std::string narrowing =
      "\n*** Temporarily narrowing proposal distribution scale (to 0.800000) ***\n";
  const std::string widening =
      "\n*** Temporarily widening proposal distribution scale (to 1.200000) ***\n";
  auto count = [&](const std::string& line) {
    int found = 0;
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) {
      ++found;
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.secondAccepted) + " " + std::to_string(c.thirdAccepted));
    fresh();
    target.uniformOf = [&](long call) {
      if (call < 100) return call % 10 < 3 ? kAccept : kReject;
      if (call < 200) return call - 100 < c.secondAccepted ? kAccept : kReject;
      return call - 200 < c.thirdAccepted ? kAccept : kReject;
    };
    // 300 steps, all burn-in: windows at steps 99, 199 and 299.
    kOSHaarioSampler& sampler = chain({3.0, 40.0}, 60, 60);
    EXPECT_EQ(run(), Outcome::Finished);
    // Joint proposals from the step after the first window.
    EXPECT_EQ(target.perParameter, 100);
    EXPECT_EQ(target.normals, 2 * 200);
    EXPECT_DOUBLE_EQ(sampler.proposalScale(), c.scale);
    EXPECT_EQ(count(narrowing), c.narrowings);
    EXPECT_EQ(count(widening), c.widenings);
    const Eigen::MatrixXd& L = sampler.proposalFactor();
    ASSERT_EQ(L.rows(), 2);
    const Eigen::MatrixXd expected = c.scale * sampler.covariance();
    EXPECT_LT((L * L.transpose() - expected).norm(), 1e-12 * expected.norm());
    EXPECT_TRUE(target.errors.empty());
  }
}

// Only accepted proposals are stored, and none from 0.75 S on (compared in
// double: 78.75 for 105 steps, where whole numbers would give 78).
TEST_F(HaarioChain, AcceptedPointsOfTheFirstThreeQuartersAreStored) {
  struct Case {
    int iterations;
    long lastStoredStep;
  };
  const Case cases[] = {{20, 74}, {21, 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iterations);
    fresh();
    std::vector<double> proposals;
    target.scoreOf = [&](long, const std::vector<double>& point) {
      proposals.push_back(point[0]);
      return 1.0;
    };
    // Every other proposal is taken.
    target.uniformOf = [](long call) { return call % 2 == 0 ? kAccept : kReject; };
    // All burn-in: the period ends at step 99 and nothing lets the points go.
    kOSHaarioSampler& sampler = chain({7.0}, c.iterations, c.iterations);
    EXPECT_EQ(run(), Outcome::Finished);
    std::vector<double> expected;
    for (long step = 0; step <= c.lastStoredStep; step += 2) expected.push_back(proposals[step]);
    EXPECT_EQ(sampler.history(0), expected);
  }
}

// Seven stored points 1 ... 7: the burn-in covariance is that of positions 3
// to 6 (4, 5, 6, 7: 1.25) times 6/7. The window that ends the period within
// the burn-in replaces the period's matrix (that of all seven, 4) at once.
TEST_F(HaarioChain, TheBurnInCovarianceIsThatOfTheLaterHalfOfTheStoredPoints) {
  // Start at 12 with width 1: the deviates put the proposals of steps 0 to
  // 6 at 1 ... 7, and those are taken; so are steps 75 to 99, which lie in
  // the last quarter of the 100 steps and are not stored. 32 of 100 end the
  // period at step 99.
  target.deviateOf = [](long call, int) { return call == 0 ? -11.0 : call < 7 ? 1.0 : 0.0; };
  target.uniformOf = [](long call) { return call < 7 || call >= 75 ? kAccept : kReject; };
  kOSHaarioSampler& sampler = chain({12.0}, 20, 20);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_EQ(sampler.history(0), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(printedHas("from the last 7 accepted sets.\n")) << printed;
  ASSERT_EQ(sampler.covariance().rows(), 1);
  EXPECT_NEAR(sampler.covariance()(0, 0), 1.25 * 6.0 / 7.0, 1e-15);
  EXPECT_NEAR(sampler.covariance()(0, 0), 1.0714286, 1e-7);
  EXPECT_NEAR(sampler.proposalFactor()(0, 0), std::sqrt(1.25 * 6.0 / 7.0), 1e-15);
}

// A later half without spread cannot be factorised: the error line, and the
// factor of the window before stays.
TEST_F(HaarioChain, AFailedFactorisationKeepsTheFactorBefore) {
  // Everything is taken; after the first window the joint proposals do not
  // move (z = 0), so at the second window (200 points stored) the later half
  // is one point repeated. 300 steps, 200 of them burn-in.
  target.normalOf = [](long) { return 0.0; };
  std::vector<std::vector<double>> first(2);
  target.scoreOf = [&](long call, const std::vector<double>& point) {
    if (call < 100) {
      first[0].push_back(point[0]);
      first[1].push_back(point[1]);
    }
    return 1.0;
  };
  kOSHaarioSampler& sampler = chain({3.0, 40.0}, 60, 40);
  EXPECT_EQ(run(), Outcome::Finished);
  // The first window's: the covariance of positions 50 to 99 times 99/100,
  // widened (rate 1) to 1.2.
  const Eigen::MatrixXd expected = choleskyDecomposition(1.2 * (0.99 * covarMatrix(first, 50)));
  ASSERT_EQ(sampler.proposalFactor().rows(), 2);
  EXPECT_LT((sampler.proposalFactor() - expected).norm(), 1e-12 * expected.norm());
  EXPECT_EQ(target.errors,
            std::vector<std::string>{"Cholesky decomposition failed, reverting to backup matrix."});
}

// d dashes then a blank: one at step 0, else the whole part of log10(s),
// none for steps 1 to 9. The step is retried; the rows go on.
TEST_F(HaarioChain, FailedEvaluationsPrintOneDashFewerThanTheDigitsOfTheStep) {
  const std::set<long> failing = {0, 1, 9, 10, 99, 100};
  std::set<long> failed;
  long successes = 0;  // the step of the next evaluation
  target.scoreOf = [&](long, const std::vector<double>&) {
    if (failing.count(successes) != 0 && failed.insert(successes).second) return DBL_MAX;
    ++successes;
    return 1.0;
  };
  chain({7.0}, 30, 0);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_EQ(printed.rfind("-  *0  *1 - *2 ", 0), 0u) << printed.substr(0, 40);
  // Step 99 is the last of the first window, which ends the period.
  EXPECT_TRUE(printedHas("*18 - *19 \n\n*** INITIAL")) << printed;
  EXPECT_TRUE(printedHas(" ***\n-- 20 21 ")) << printed;
  EXPECT_EQ(rows().size(), 30u);
}

// Without a burn-in no window adapts: the period ends at step 99 with the
// covariance of every stored point, no factor is made and the parameters
// move one by one to the end; the stored points are let go once nothing can
// read them.
TEST_F(HaarioChain, WithoutBurnInTheParametersMoveOneByOne) {
  std::vector<std::vector<double>> period(2);
  target.scoreOf = [&](long call, const std::vector<double>& point) {
    if (call < 100) {
      period[0].push_back(point[0]);
      period[1].push_back(point[1]);
    }
    return 1.0;
  };
  kOSHaarioSampler& sampler = chain({3.0, 40.0}, 100, 0);
  EXPECT_EQ(run(), Outcome::Finished);
  EXPECT_FALSE(sampler.inInitialPeriod());
  EXPECT_EQ(sampler.covariance(), covarMatrix(period, 0));
  EXPECT_EQ(sampler.proposalFactor().size(), 0);
  EXPECT_EQ(target.normals, 0);
  EXPECT_EQ(target.perParameter, 500);
  EXPECT_EQ(sampler.storedPoints(), 0u);
  EXPECT_TRUE(target.errors.empty());
  const std::vector<std::string> lines = rows();
  ASSERT_EQ(lines.size(), 100u);
  for (const std::string& line : lines) EXPECT_EQ(fieldCount(line), 2u + 6u) << line;
}

}  // namespace
