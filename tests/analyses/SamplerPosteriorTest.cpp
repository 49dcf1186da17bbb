// The samplers' chains against the posteriors of fixtures M and M2.
//
// The program seeds its samplers from the clock, so these runs are not
// repeatable; their tolerances are wide enough that a correct sampler never
// misses them (see the spreads below).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/ReferenceData.h"
#include "SamplerFixtures.h"

namespace {

using namespace samplerfixtures;

struct PosteriorCase {
  const char* name;
  bool m2;              // fixture M2 (else M)
  const char* request;
};

class SamplerPosterior : public SamplerCommand, public ::testing::WithParamInterface<PosteriorCase> {
};

double reference(const std::string& key) {
  for (const ReferenceRecord& record : readReferenceFile("mcmc_posterior.txt")) {
    if (record.key() == key) return record.number(1);
  }
  ADD_FAILURE() << "no reference " << key;
  return NAN;
}

// Tolerances, the same for both samplers: means within 0.4 (M) or 0.75 and
// 0.003 (M2) of the posterior means, standard deviations within 15 %, the
// correlation within 0.06. Over 1000 clock-seeded runs of each command
// (tests/reference/sampler_spread.py, its output in sampler_spread.txt) every
// estimate was unbiased to a tenth of its spread; every tolerance is 8 or more
// spreads for MCMC and 7.5 or more for MCMC_HAARIO (whose mean on M with a
// burn-in spreads wider), and no run missed by more than 3.8 spreads.
TEST_P(SamplerPosterior, RowsAfterTheBurnInFollowThePosterior) {
  const PosteriorCase& c = GetParam();
  load(c.m2 ? layoutM2() : layoutM());
  ASSERT_EQ(send(c.request), "@MCMC completed.\n");
  std::map<std::string, std::vector<double>> sample = sampledAfterBurnIn("s.txt");
  const std::vector<double>& pw0 = sample["Pw@0_m1_"];
  ASSERT_GT(pw0.size(), 1000u);
  if (!c.m2) {
    EXPECT_NEAR(mean(pw0), reference("M_mean"), 0.4);
    EXPECT_NEAR(sd(pw0) / reference("M_sd"), 1.0, 0.15);
    return;
  }
  const std::vector<double>& kwpm = sample["kwpm"];
  ASSERT_EQ(kwpm.size(), pw0.size());
  EXPECT_NEAR(mean(pw0), reference("M2_mean_Pw0"), 0.75);
  EXPECT_NEAR(mean(kwpm), reference("M2_mean_kwpm"), 0.003);
  EXPECT_NEAR(sd(pw0) / reference("M2_sd_Pw0"), 1.0, 0.15);
  EXPECT_NEAR(sd(kwpm) / reference("M2_sd_kwpm"), 1.0, 0.15);
  EXPECT_NEAR(correlation(pw0, kwpm), reference("M2_correlation"), 0.06);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, SamplerPosterior,
    ::testing::Values(PosteriorCase{"MCMC_M_BurnIn1000", false, "@MCMC|s.txt|3000|1000\n"},
                      PosteriorCase{"MCMC_M_NoBurnIn", false, "@MCMC|s.txt|3000|0\n"},
                      PosteriorCase{"MCMC_M2", true, "@MCMC|s.txt|6000|2000\n"},
                      PosteriorCase{"Haario_M_BurnIn1000", false, "@MCMC_HAARIO|s.txt|3000|1000\n"},
                      PosteriorCase{"Haario_M_NoBurnIn", false, "@MCMC_HAARIO|s.txt|3000|0\n"},
                      PosteriorCase{"Haario_M2", true, "@MCMC_HAARIO|s.txt|6000|2000\n"}),
    [](const ::testing::TestParamInfo<PosteriorCase>& info) { return info.param.name; });

}  // namespace
