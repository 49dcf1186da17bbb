// Log densities, setters and initialize of the eight distribution kinds.
// Interior log densities come from R (tests/reference/distributions.R).
#include "DistributionRefs.h"
#include "DistributionTestSupport.h"
#include "numerics/specialfunctions.h"
#include "reference/distributions_ref.inc"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// The constants are differences of log-gammas of the shapes; for shapes in
// the hundreds those are of size ~1e3 and carry ~1e-13 of absolute error.
const double kLogDensityTol = 1e-11;

// Says whether a log density is exactly what is expected; NaN equals NaN.
::testing::AssertionResult sameValue(double got, double want)
{
    if ((std::isnan(got) && std::isnan(want)) || got == want) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

}  // namespace

TEST(DistributionDensity, InteriorLogDensitiesMatchReference) {
    for (const LogDensityRef& r : kLogDensityRefs) {
        SCOPED_TRACE(testing::Message() << r.kind << "(" << r.p1 << ", " << r.p2 << ") at " << r.x);
        auto dist = makeDistribution(r.kind, r.p1, r.p2);
        ASSERT_TRUE(dist);
        EXPECT_NEAR(dist->logLikeli(r.x), r.logDensity, kLogDensityTol * std::fmax(1.0, std::fabs(r.logDensity)));
    }
}

TEST(DistributionDensity, SupportEdgesOutsidePointsAndNaN) {
    const double out = -DBL_MAX;
    const struct {
        const char* kind;
        double p1, p2, x, want;
    } cases[] = {
        // half-open uniform support [min, max)
        {"uniform", 0, 1, 0.0, 0.0},
        {"uniform", 0, 1, 1.0, out},
        {"uniform", 0, 1, -1e-300, out},
        {"uniform", 0, 1, NAN, out},
        {"uniform", 2, 2, 2.0, out},  // empty support
        {"exp", 2, 0, 0.0, out},
        {"exp", 2, 0, -1.0, out},
        {"exp", 2, 0, NAN, NAN},
        {"normal", 0, 1, NAN, NAN},
        {"lognormal", 1, 1, 0.0, out},
        {"lognormal", 1, 1, -1.0, out},
        {"lognormal", 1, 1, NAN, NAN},
        {"t", 3, 0, NAN, NAN},
        {"beta", 2, 3, 0.0, out},
        {"beta", 2, 3, 1.0, out},
        {"beta", 2, 3, -0.5, out},
        {"beta", 2, 3, 1.5, out},
        {"beta", 2, 3, NAN, out},
        {"gamma", 2, 3, 0.0, out},
        {"gamma", 2, 3, -1.0, out},
        {"gamma", 2, 3, NAN, out},
        {"sep", 0.5, 2, NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "(" << c.p1 << ", " << c.p2 << ") at " << c.x);
        auto dist = makeDistribution(c.kind, c.p1, c.p2);
        EXPECT_TRUE(sameValue(dist->logLikeli(c.x), c.want));
    }
}

TEST(DistributionDensity, NormalConstantsAndZeroOrNegativeStdev) {
    kOSRandomNormalGenerator n(2.0, 0.5, 0);
    EXPECT_DOUBLE_EQ(n.logLikeli(2.0), -0.5 * std::log(2.0 * M_PI * 0.25));
    // A negative standard deviation acts through its square.
    n.setStdev(-0.5);
    EXPECT_EQ(n.stdev(), -0.5);
    EXPECT_DOUBLE_EQ(n.logLikeli(3.0), -0.5 * std::log(2.0 * M_PI * 0.25) - 2.0);
    // Zero is accepted; the constants become infinite and the density, their
    // difference, is no number.
    n.setStdev(0.0);
    EXPECT_EQ(n.stdev(), 0.0);
    EXPECT_TRUE(std::isnan(n.logLikeli(2.5)));
}

TEST(DistributionDensity, LogNormalConvertsArithmeticMoments) {
    kOSRandomLogNormalGenerator ln(1.0, 1.0, 0);
    EXPECT_EQ(ln.mean(), 1.0);
    EXPECT_EQ(ln.stdev(), 1.0);
    // The normal part holds the log-space parameters.
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::stdev(), std::sqrt(std::log(2.0)));
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::mean(), -std::log(2.0) / 2.0);
    // Either setter recomputes both from the two arithmetic values.
    ln.setStdev(3.0);
    const double sigma = std::sqrt(std::log(10.0));
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::stdev(), sigma);
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::mean(), -0.5 * sigma * sigma);
    ln.setMean(3.0);
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::stdev(), std::sqrt(std::log(2.0)));
    EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::mean(), std::log(3.0) - std::log(2.0) / 2.0);
    // A mean of 0 has no log-space parameters.
    ln.setMean(0.0);
    EXPECT_TRUE(std::isnan(ln.logLikeli(1.0)));
}

TEST(DistributionDensity, TStaysFiniteFarInTheTail) {
    // (x^2/dof + 1)^-(dof+1)/2 underflows here; its logarithm does not.
    kOSRandomtGenerator t(0, 30);
    const double x = 1e10;
    const double expected = loggamma(15.5) - loggamma(15.0) - 0.5 * std::log(30.0 * M_PI)
        - 15.5 * std::log(x * x / 30.0 + 1.0);
    EXPECT_DOUBLE_EQ(t.logLikeli(x), expected);
    EXPECT_TRUE(std::isfinite(t.logLikeli(-1e15)));
}

TEST(DistributionDensity, BetaAndTConstantsStayFiniteForLargeShapes) {
    kOSRandomBetaGenerator beta(400.0, 900.0, 0);
    EXPECT_TRUE(std::isfinite(beta.logLikeli(0.3)));
    kOSRandomtGenerator t(0, 5000);
    // Near the standard normal for so many degrees of freedom.
    EXPECT_NEAR(t.logLikeli(0.0), -0.5 * std::log(2.0 * M_PI), 1e-4);
}

// The skew exponential power density as a product, the way it is usually
// written; the distribution computes it as a sum of logs.
static double sepProductForm(double beta, double xi, double mu, double sigma, double x)
{
    const double b1 = 1.0 + beta;
    const double g3 = gammax(3.0 * b1 / 2.0);
    const double g1 = gammax(b1 / 2.0);
    const double omega = std::pow(g3, 0.5) / (b1 * std::pow(g1, 1.5));
    const double c = std::pow(g3 / g1, 1.0 / b1);
    const double m1 = gammax(b1) / (std::pow(g3, 0.5) * std::pow(g1, 0.5));
    const double muXi = m1 * (xi - 1.0 / xi);
    const double sigmaXi = std::sqrt((1.0 - m1 * m1) * (xi * xi + 1.0 / (xi * xi)) + 2.0 * m1 * m1 - 1.0);
    const double z = (x - mu) / sigma;
    const double s = muXi + sigmaXi * z;
    return std::log((2.0 / sigma) * sigmaXi / (xi + 1.0 / xi) * omega
                    * std::exp(-c * std::pow(std::fabs(std::pow(xi, -sgn(s)) * s), 2.0 / b1)));
}

TEST(DistributionDensity, SepLogSpaceFormEqualsProductFormWhereFinite) {
    const double params[][4] = {{0.0, 1.0, 0.0, 1.0}, {0.5, 2.0, 0.0, 1.0}, {-0.5, 0.6, 1.0, 3.0},
                                {0.9, 1.3, -2.0, 0.5}, {0.2, 0.25, 10.0, 4.0}};
    for (const auto& p : params) {
        kOSRandomSEPGenerator sep(p[0], p[1], 0);
        sep.setMu(p[2]);
        sep.setSigma(p[3]);
        for (double z = -8.0; z <= 8.0; z += 0.25) {
            const double x = p[2] + p[3] * z;
            SCOPED_TRACE(testing::Message() << "beta " << p[0] << " xi " << p[1] << " x " << x);
            const double product = sepProductForm(p[0], p[1], p[2], p[3], x);
            if (std::isfinite(product)) {
                EXPECT_NEAR(sep.logLikeli(x), product, 1e-12 * std::fmax(1.0, std::fabs(product)));
            } else {
                // The product has underflowed; the log-space form goes on.
                EXPECT_LT(sep.logLikeli(x), -700.0);
                EXPECT_GT(sep.logLikeli(x), -DBL_MAX);
            }
        }
    }
}

TEST(DistributionDensity, SepReducesToNormalAndLaplaceAndStaysFinite) {
    // beta 0, xi 1 is the standard normal; beta 1, xi 1 the Laplace
    // distribution with variance 1.
    kOSRandomSEPGenerator normal(0.0, 1.0, 0);
    kOSRandomSEPGenerator laplace(1.0, 1.0, 0);
    for (double x : {-3.0, -0.5, 0.0, 0.7, 2.0, 39.0, -60.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(normal.logLikeli(x), -0.5 * std::log(2.0 * M_PI) - 0.5 * x * x, 1e-12 * (1.0 + x * x));
        EXPECT_NEAR(laplace.logLikeli(x), -0.5 * std::log(2.0) - std::sqrt(2.0) * std::fabs(x),
                    1e-12 * (1.0 + std::fabs(x)));
    }
    // At 39 standard deviations the product form has underflowed to -inf.
    EXPECT_EQ(sepProductForm(0.0, 1.0, 0.0, 1.0, 39.0), -INFINITY);
    EXPECT_TRUE(std::isfinite(normal.logLikeli(39.0)));
}

TEST(DistributionDensity, SepIsAStandardisedDensity) {
    // Integrates to 1 with the location as mean and the scale as standard
    // deviation, whatever the kurtosis and skewness; a wrong side convention
    // for the skewness (sgn(0), xi against 1/xi) moves the mean.
    const double params[][4] = {{0.5, 2.0, 0.0, 1.0}, {-0.5, 0.6, 3.0, 2.0}, {0.9, 1.3, -1.0, 0.5}};
    for (const auto& p : params) {
        SCOPED_TRACE(testing::Message() << "beta " << p[0] << " xi " << p[1]);
        kOSRandomSEPGenerator sep(p[0], p[1], 0);
        sep.setMu(p[2]);
        sep.setSigma(p[3]);
        const double h = 1e-3 * p[3];
        double m0 = 0.0, m1 = 0.0, m2 = 0.0;
        for (double x = p[2] - 30.0 * p[3]; x <= p[2] + 30.0 * p[3]; x += h) {
            const double f = std::exp(sep.logLikeli(x)) * h;
            m0 += f;
            m1 += f * x;
            m2 += f * x * x;
        }
        const double mean = m1 / m0;
        EXPECT_NEAR(m0, 1.0, 1e-5);
        EXPECT_NEAR(mean, p[2], 1e-5 * p[3]);
        EXPECT_NEAR(std::sqrt(m2 / m0 - mean * mean), p[3], 1e-5 * p[3]);
    }
}

// Refused setter values leave the object as it was, derived constants too.
TEST(DistributionSetters, PositiveOnlySettersRefuseTheRest) {
    const double refused[] = {0.0, -1.0, -1e-300, NAN, -INFINITY};

    kOSRandomExpGenerator e(2.0, 0);
    kOSRandomtGenerator t(0, 4);
    kOSRandomGammaGenerator g(2.0, 3.0, 0);
    kOSRandomSEPGenerator sep(0.5, 2.0, 0);
    const double probe = 0.7;
    const double eLog = e.logLikeli(probe), tLog = t.logLikeli(probe), gLog = g.logLikeli(probe),
                 sepLog = sep.logLikeli(probe);
    for (double v : refused) {
        SCOPED_TRACE(v);
        e.setMean(v);
        t.setDof(v);
        g.setK(v);
        g.setTheta(v);
        sep.setXi(v);
        sep.setSigma(v);
        EXPECT_EQ(e.mean(), 2.0);
        EXPECT_EQ(t.dof(), 4.0);
        EXPECT_EQ(g.k(), 2.0);
        EXPECT_EQ(g.theta(), 3.0);
        EXPECT_EQ(sep.xi(), 2.0);
        EXPECT_EQ(sep.sigma(), 1.0);
        EXPECT_EQ(e.logLikeli(probe), eLog);
        EXPECT_EQ(t.logLikeli(probe), tLog);
        EXPECT_EQ(g.logLikeli(probe), gLog);
        EXPECT_EQ(sep.logLikeli(probe), sepLog);
    }

    // Accepted values recompute what depends on them.
    e.setMean(0.5);
    EXPECT_DOUBLE_EQ(e.mean(), 0.5);
    EXPECT_DOUBLE_EQ(e.logLikeli(1.0), std::log(2.0) - 2.0);
    t.setDof(1.0);
    EXPECT_DOUBLE_EQ(t.logLikeli(1.0), -std::log(2.0 * M_PI));  // Cauchy
    g.setK(1.0);
    g.setTheta(0.5);
    EXPECT_DOUBLE_EQ(g.logLikeli(1.0), std::log(2.0) - 2.0);  // exponential, rate 2
    sep.setBeta(0.0);
    sep.setXi(1.0);
    sep.setSigma(2.0);
    sep.setMu(1.0);
    EXPECT_NEAR(sep.logLikeli(3.0), -0.5 * std::log(2.0 * M_PI * 4.0) - 0.5, 1e-12);
}

TEST(DistributionSetters, UnguardedSettersTakeAnyValue) {
    kOSRandomUniformGenerator u(0.0, 1.0, 0);
    u.setMin(5.0);  // above max: accepted, the support is then empty
    EXPECT_EQ(u.min(), 5.0);
    EXPECT_EQ(u.logLikeli(5.5), -DBL_MAX);
    u.setMax(7.0);
    EXPECT_EQ(u.max(), 7.0);
    EXPECT_DOUBLE_EQ(u.logLikeli(5.5), -std::log(2.0));

    kOSRandomBetaGenerator b(2.0, 3.0, 0);
    b.setAlpha(-1.0);
    b.setBeta(0.0);
    EXPECT_EQ(b.alpha(), -1.0);
    EXPECT_EQ(b.beta(), 0.0);
    EXPECT_FALSE(std::isfinite(b.logLikeli(0.5)));  // no distribution: no number
    EXPECT_TRUE(std::isnan(b.generate()));           // and no endless draw
    b.setAlpha(2.0);
    b.setBeta(2.0);
    EXPECT_NEAR(b.logLikeli(0.5), std::log(1.5), 1e-14);

    kOSRandomSEPGenerator sep(0.5, 2.0, 0);
    sep.setMu(-4.0);
    sep.setBeta(-0.3);
    EXPECT_EQ(sep.mu(), -4.0);
    EXPECT_EQ(sep.beta(), -0.3);

    kOSRandomNormalGenerator n(0.0, 1.0, 0);
    n.setMean(-1e6);
    EXPECT_EQ(n.mean(), -1e6);
}

TEST(DistributionSetters, RefusedConstructorValuesLeaveNoNumber) {
    // Nothing in the program builds these; they must not pose as valid.
    kOSRandomtGenerator t(0, 0);
    EXPECT_TRUE(std::isnan(t.dof()));
    EXPECT_TRUE(std::isnan(t.logLikeli(0.0)));
    EXPECT_TRUE(std::isnan(t.generate()));
    t.setDof(1.0);
    EXPECT_DOUBLE_EQ(t.logLikeli(0.0), -std::log(M_PI));

    kOSRandomGammaGenerator g(-1.0, 2.0, 0);
    EXPECT_TRUE(std::isnan(g.k()));
    EXPECT_TRUE(std::isnan(g.logLikeli(1.0)));
    EXPECT_TRUE(std::isnan(g.generate()));

    kOSRandomSEPGenerator sep(0.0, 0.0, 0);
    EXPECT_TRUE(std::isnan(sep.xi()));
    EXPECT_TRUE(std::isnan(sep.logLikeli(0.0)));
}

TEST(DistributionInitialize, ReadsNamedValuesMissingOnesAsZero) {
    using Values = std::map<std::string, double>;

    {   // normal: 0 is accepted for both
        kOSRandomNormalGenerator n(3.0, 2.0, 0);
        n.initialize(Values{});
        EXPECT_EQ(n.mean(), 0.0);
        EXPECT_EQ(n.stdev(), 0.0);
        n.initialize(Values{{"mean", 1.0}, {"stdev", 4.0}, {"min", 9.0}});
        EXPECT_EQ(n.mean(), 1.0);
        EXPECT_EQ(n.stdev(), 4.0);
    }
    {   // exponential: a missing mean is refused
        kOSRandomExpGenerator e(2.0, 0);
        e.initialize(Values{});
        EXPECT_EQ(e.mean(), 2.0);
        e.initialize(Values{{"mean", 5.0}});
        EXPECT_DOUBLE_EQ(e.mean(), 5.0);
    }
    {
        kOSRandomUniformGenerator u(-1.0, 1.0, 0);
        u.initialize(Values{{"max", 3.0}});
        EXPECT_EQ(u.min(), 0.0);
        EXPECT_EQ(u.max(), 3.0);
    }
    {   // log-normal: arithmetic values
        kOSRandomLogNormalGenerator ln(1.0, 1.0, 0);
        ln.initialize(Values{{"mean", 5.0}, {"stdev", 2.0}});
        EXPECT_EQ(ln.mean(), 5.0);
        EXPECT_EQ(ln.stdev(), 2.0);
        const double sigma = std::sqrt(std::log(1.16));
        EXPECT_DOUBLE_EQ(ln.kOSRandomNormalGenerator::mean(), std::log(5.0) - 0.5 * sigma * sigma);
        ln.initialize(Values{});
        EXPECT_EQ(ln.mean(), 0.0);
        EXPECT_EQ(ln.stdev(), 0.0);
    }
    {
        kOSRandomtGenerator t(0, 5);
        t.initialize(Values{});
        EXPECT_EQ(t.dof(), 5.0);
        t.initialize(Values{{"dof", 2.5}});
        EXPECT_EQ(t.dof(), 2.5);
    }
    {
        kOSRandomBetaGenerator b(2.0, 3.0, 0);
        b.initialize(Values{{"alpha", 0.5}});
        EXPECT_EQ(b.alpha(), 0.5);
        EXPECT_EQ(b.beta(), 0.0);
    }
    {
        kOSRandomGammaGenerator g(2.0, 3.0, 0);
        g.initialize(Values{{"k", 4.0}});
        EXPECT_EQ(g.k(), 4.0);
        EXPECT_EQ(g.theta(), 3.0);
        g.initialize(Values{{"k", 0.5}, {"theta", 2.0}});
        EXPECT_EQ(g.k(), 0.5);
        EXPECT_EQ(g.theta(), 2.0);
    }
    {   // SEP: "mean" and "stdev" are location and scale
        kOSRandomSEPGenerator sep(0.5, 2.0, 0);
        sep.initialize(Values{{"beta", 0.3}, {"xi", 1.5}, {"mean", 4.0}, {"stdev", 2.0}});
        EXPECT_EQ(sep.beta(), 0.3);
        EXPECT_EQ(sep.xi(), 1.5);
        EXPECT_EQ(sep.mu(), 4.0);
        EXPECT_EQ(sep.sigma(), 2.0);
        sep.initialize(Values{});
        EXPECT_EQ(sep.beta(), 0.0);
        EXPECT_EQ(sep.xi(), 1.5);
        EXPECT_EQ(sep.mu(), 0.0);
        EXPECT_EQ(sep.sigma(), 2.0);
    }
    {   // the caller's map is not touched by the lookups of missing keys
        Values given{{"mean", 1.0}};
        kOSRandomNormalGenerator n(0.0, 1.0, 0);
        n.initialize(given);
        EXPECT_EQ(given.size(), 1u);
    }
}
