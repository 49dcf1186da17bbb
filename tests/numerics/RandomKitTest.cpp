// The rk_ kernels on a fixed rand_r state: each first draw is recomputed here
// from rand_r and the kernel's own formula, and the number of rand_r steps a
// draw takes is checked by comparing the states left behind.
#include "numerics/randomkit.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

double u01(unsigned int* state) { return rand_r(state) / 2147483648.0; }

// Advances a copy of the state by n rand_r steps.
unsigned int stepped(unsigned int state, int n)
{
    for (int i = 0; i < n; ++i) {
        rand_r(&state);
    }
    return state;
}

// The first seed (from 1) whose first polar-method pair lies outside the unit
// circle, so that a draw must take a second pair.
unsigned int seedWithRejectedFirstPair()
{
    for (unsigned int s = 1;; ++s) {
        unsigned int t = s;
        const double x1 = 2.0 * u01(&t) - 1.0;
        const double x2 = 2.0 * u01(&t) - 1.0;
        if (x1 * x1 + x2 * x2 >= 1.0) {
            return s;
        }
    }
}

}  // namespace

TEST(RandomKit, DoubleIsRandRScaledToUnitInterval) {
    unsigned int a = 12345u;
    unsigned int b = 12345u;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rk_double(&a), rand_r(&b) / 2147483648.0);
    }
    EXPECT_EQ(a, b);
}

TEST(RandomKit, GaussUsesPolarMethodAndReturnsSecondCoordinate) {
    const unsigned int seed = seedWithRejectedFirstPair();
    unsigned int expectState = seed;
    double x1;
    double x2;
    double r2;
    int pairs = 0;
    do {
        x1 = 2.0 * u01(&expectState) - 1.0;
        x2 = 2.0 * u01(&expectState) - 1.0;
        r2 = x1 * x1 + x2 * x2;
        ++pairs;
    } while (r2 >= 1.0 || r2 == 0.0);
    ASSERT_GE(pairs, 2);

    unsigned int state = seed;
    EXPECT_DOUBLE_EQ(rk_gauss(&state), x2 * std::sqrt(-2.0 * std::log(r2) / r2));
    EXPECT_EQ(state, expectState);  // nothing kept: no draws beyond the accepted pair

    // A second call makes a new pair rather than returning the x1 value.
    unsigned int again = state;
    const double y1 = 2.0 * u01(&again) - 1.0;
    const double y2 = 2.0 * u01(&again) - 1.0;
    const double s2 = y1 * y1 + y2 * y2;
    if (s2 < 1.0 && s2 > 0.0) {
        EXPECT_DOUBLE_EQ(rk_gauss(&state), y2 * std::sqrt(-2.0 * std::log(s2) / s2));
    }
}

TEST(RandomKit, StandardExponentialIsMinusLogOfComplement) {
    unsigned int state = 777u;
    unsigned int expect = 777u;
    const double u = u01(&expect);
    EXPECT_DOUBLE_EQ(rk_standard_exponential(&state), -std::log(1.0 - u));
    EXPECT_EQ(state, expect);
}

TEST(RandomKit, GammaOfShapeOneDrawsExactlyOneExponential) {
    for (unsigned int seed : {1u, 42u, 2024u, 4000000000u}) {
        SCOPED_TRACE(seed);
        unsigned int state = seed;
        unsigned int expect = seed;
        const double e = -std::log(1.0 - u01(&expect));
        EXPECT_EQ(rk_standard_gamma(&state, 1.0), e);
        EXPECT_EQ(state, stepped(seed, 1));
        unsigned int scaled = seed;
        EXPECT_DOUBLE_EQ(rk_gamma(&scaled, 1.0, 3.5), 3.5 * e);
    }
}

TEST(RandomKit, GammaAboveOneFollowsMarsagliaTsang) {
    const double shape = 2.5;
    const unsigned int seed = 99u;
    // Recompute the first accepted value from the kernels it is built on.
    unsigned int expectState = seed;
    const double b = shape - 0.3333333333333333;
    const double c = 1.0 / std::sqrt(9.0 * b);
    double expected = NAN;
    for (int round = 0; round < 100 && std::isnan(expected); ++round) {
        double x;
        double v;
        do {
            x = rk_gauss(&expectState);
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = rk_double(&expectState);
        if (u < 1.0 - 0.0331 * std::pow(x, 4) || std::log(u) < 0.5 * x * x + b * (1.0 - v + std::log(v))) {
            expected = b * v;
        }
    }
    unsigned int state = seed;
    EXPECT_DOUBLE_EQ(rk_standard_gamma(&state, shape), expected);
    EXPECT_EQ(state, expectState);
}

TEST(RandomKit, GammaBelowOneFollowsExponentialRejection) {
    const double shape = 0.4;
    const unsigned int seed = 31337u;
    unsigned int expectState = seed;
    double expected = NAN;
    for (int round = 0; round < 100 && std::isnan(expected); ++round) {
        const double u = rk_double(&expectState);
        const double v = rk_standard_exponential(&expectState);
        if (u <= 1.0 - shape) {
            const double x = std::pow(u, 1.0 / shape);
            if (x <= v) expected = x;
        } else {
            const double y = -std::log((1.0 - u) / shape);
            const double x = std::pow(1.0 - shape + shape * y, 1.0 / shape);
            if (x <= v + y) expected = x;
        }
    }
    unsigned int state = seed;
    EXPECT_DOUBLE_EQ(rk_standard_gamma(&state, shape), expected);
    EXPECT_EQ(state, expectState);
}

TEST(RandomKit, BetaWithSmallShapesUsesJohnk) {
    const double a = 0.6;
    const double b = 0.8;
    for (unsigned int seed : {5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        unsigned int expectState = seed;
        double x;
        double y;
        do {
            x = std::pow(u01(&expectState), 1.0 / a);
            y = std::pow(u01(&expectState), 1.0 / b);
        } while (x + y > 1.0);
        unsigned int state = seed;
        EXPECT_DOUBLE_EQ(rk_beta(&state, a, b), x / (x + y));
        EXPECT_EQ(state, expectState);
    }
}

TEST(RandomKit, BetaWithALargeShapeIsRatioOfGammas) {
    const unsigned int seed = 4242u;
    unsigned int expectState = seed;
    const double ga = rk_standard_gamma(&expectState, 0.5);
    const double gb = rk_standard_gamma(&expectState, 3.0);
    unsigned int state = seed;
    EXPECT_DOUBLE_EQ(rk_beta(&state, 0.5, 3.0), ga / (ga + gb));
    EXPECT_EQ(state, expectState);
}

TEST(RandomKit, BetaWithoutPositiveShapesIsNaNAndDrawsNothing) {
    // Johnk's loop never accepts a negative shape; it must not spin.
    const double shapes[][2] = {{-0.5, 0.5}, {0.5, -2.0}, {0.0, 0.5}, {0.5, 0.0}, {NAN, 2.0}, {3.0, NAN}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(testing::Message() << s[0] << ", " << s[1]);
        unsigned int state = 17u;
        EXPECT_TRUE(std::isnan(rk_beta(&state, s[0], s[1])));
        EXPECT_EQ(state, 17u);
    }
}

TEST(RandomKit, BetaWithTinyShapesStaysInUnitIntervalWithoutNaN) {
    // Both powers underflow to 0 for most pairs here; the ratio must still be
    // a number. Beta(a, a) puts half its mass near each end.
    unsigned int state = 2718u;
    const int n = 4000;
    int upper = 0;
    for (int i = 0; i < n; ++i) {
        const double v = rk_beta(&state, 0.001, 0.001);
        ASSERT_FALSE(std::isnan(v));
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        if (v > 0.5) ++upper;
    }
    EXPECT_NEAR(upper / double(n), 0.5, 0.04);  // 5 standard errors
}

TEST(RandomKit, StandardTDrawsNormalThenGamma) {
    for (double df : {1.0, 4.0, 0.7}) {
        SCOPED_TRACE(df);
        unsigned int expectState = 8080u;
        const double n = rk_gauss(&expectState);
        const double g = rk_standard_gamma(&expectState, df / 2.0);
        unsigned int state = 8080u;
        EXPECT_DOUBLE_EQ(rk_standard_t(&state, df), std::sqrt(df / 2.0) * n / std::sqrt(g));
        EXPECT_EQ(state, expectState);
    }
}

TEST(RandomKit, GammaWithoutPositiveShapeIsNaNAndDrawsNothing) {
    // The exponential rejection for small shapes never accepts a tiny negative
    // shape (its power overflows); it must not spin. ASSERT: stop at the first
    // case that draws, before reaching one that would never return.
    for (double shape : {0.0, -0.5, -3.0, -1e-12}) {
        SCOPED_TRACE(shape);
        unsigned int state = 29u;
        ASSERT_TRUE(std::isnan(rk_standard_gamma(&state, shape)));
        ASSERT_EQ(state, 29u);
        ASSERT_TRUE(std::isnan(rk_gamma(&state, shape, 2.0)));
    }
}

TEST(RandomKit, GammaOfNaNShapeIsNaN) {
    unsigned int state = 3u;
    EXPECT_TRUE(std::isnan(rk_standard_gamma(&state, NAN)));
}
