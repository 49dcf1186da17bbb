// Gamma function, log-gamma and sign against R's gamma() and lgamma()
// (numbers from tests/reference/distributions.R) and closed-form values.
#include "numerics/specialfunctions.h"

#include "DistributionRefs.h"
#include "reference/distributions_ref.inc"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Both functions are accurate to a few ulps of their result; products of up
// to 170 factors and the 25-term series leave well under this.
const double kRelTol = 1e-12;

}  // namespace

TEST(LogGamma, MatchesReferenceOnPositiveArguments) {
    for (const FunctionRef& r : kLogGammaRefs) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(loggamma(r.x), r.value, kRelTol * std::fmax(1.0, std::fabs(r.value)));
    }
}

TEST(LogGamma, IsExactlyZeroAtOneAndTwo) {
    EXPECT_EQ(loggamma(1.0), 0.0);
    EXPECT_EQ(loggamma(2.0), 0.0);
}

TEST(LogGamma, HasNoRealValueOutsidePositiveArguments) {
    EXPECT_EQ(loggamma(0.0), INFINITY);
    EXPECT_TRUE(std::isnan(loggamma(-0.5)));
    EXPECT_TRUE(std::isnan(loggamma(-3.0)));
    EXPECT_TRUE(std::isnan(loggamma(-1e300)));  // no loop over a huge shift
    EXPECT_TRUE(std::isnan(loggamma(NAN)));
    EXPECT_EQ(loggamma(INFINITY), INFINITY);
}

TEST(Gammax, MatchesReferenceAwayFromPoles) {
    for (const FunctionRef& r : kGammaRefs) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(gammax(r.x), r.value, kRelTol * std::fabs(r.value));
    }
}

TEST(Gammax, ReflectsOnlyBelowMinusOne) {
    // Between -1 and 0 the series holds as it is; reflecting there too would
    // give the wrong sign and size.
    EXPECT_NEAR(gammax(-0.5), -2.0 * std::sqrt(M_PI), 1e-14);
    EXPECT_NEAR(gammax(-1.5), 4.0 / 3.0 * std::sqrt(M_PI), 1e-14);
    EXPECT_NEAR(gammax(0.5), std::sqrt(M_PI), 1e-14);
}

TEST(Gammax, GivesFactorialsAndCapsPolesAndOverflowAt1e308) {
    EXPECT_EQ(gammax(1.0), 1.0);
    EXPECT_EQ(gammax(2.0), 1.0);
    EXPECT_EQ(gammax(5.0), 24.0);
    EXPECT_EQ(gammax(19.0), 6402373705728000.0);  // 18!, exact in a double
    // Poles and beyond the double range.
    const double beyond[] = {0.0, -1.0, -2.0, -170.0, -1e300, -INFINITY, 171.5, 172.0, 1e10, INFINITY};
    for (double x : beyond) {
        SCOPED_TRACE(x);
        EXPECT_EQ(gammax(x), 1e308);
    }
    EXPECT_TRUE(std::isnan(gammax(NAN)));
}

TEST(Gammax, VeryNegativeNonIntegersUnderflowWithoutLooping) {
    // Gamma(-1e15 - 0.5) is far below the smallest double.
    EXPECT_EQ(gammax(-1e15 - 0.5), 0.0);
    EXPECT_EQ(gammax(-300.5), 0.0);
}

TEST(Sgn, ZeroCountsAsPositive) {
    const struct {
        double x;
        double sign;
    } cases[] = {{0.0, 1.0}, {-0.0, 1.0}, {2.5, 1.0}, {-1e-300, -1.0}, {-7.0, -1.0},
                 {INFINITY, 1.0}, {-INFINITY, -1.0}, {NAN, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(sgn(c.x), c.sign);
    }
}
