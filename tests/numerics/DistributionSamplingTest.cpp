// Seeding and draws of the distribution objects: clock seeding, draw
// sequences pinned on fixed seeds, and the distribution of many draws
// (Kolmogorov-Smirnov against closed-form distribution functions; empirical
// quantiles against R's q* values from tests/reference/distributions.R).
#include "DistributionRefs.h"
#include "DistributionTestSupport.h"
#include "numerics/normal.h"
#include "numerics/randomkit.h"
#include "numerics/specialfunctions.h"
#include "reference/distributions_ref.inc"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sys/time.h>

namespace {

double u01(unsigned int* state) { return rand_r(state) / 2147483648.0; }

// The Box-Muller pair that a normal object makes from this state.
void boxMullerPair(unsigned int* state, double* z1, double* z2)
{
    double u1;
    double u2;
    // Both uniforms are drawn again together until each is positive, because log(0) would make the
    // radius infinite. A rejected try still uses two steps of the state, so the state after the
    // call counts every try.
    do {
        u1 = u01(state);
        u2 = u01(state);
    } while (!(u1 > 0.0 && u2 > 0.0));
    // The radius sqrt(-2 ln u1) is shared by the cosine and sine of one angle, 2π·u2, which gives
    // two standard normals from one pair. For example, u1 = e^-2 gives r = 2.
    const double r = std::sqrt(-2.0 * std::log(u1));
    *z1 = r * std::cos(6.283185307179586 * u2);
    *z2 = r * std::sin(6.283185307179586 * u2);
}

}  // namespace

// The expected seed is (seconds · microseconds mod 2^32) · (id + 1) mod 2^32. For {1, 1, 0} that
// is 1 · 1 = 1, times 1, which gives 1. A microsecond reading of 0 gives 0 for any id.
TEST(DistributionSeeding, SeedIsClockProductWrappedTo32Bits) {
    const struct {
        long seconds, microseconds;
        int id;
    } cases[] = {{1700000000, 999999, 0}, {1700000000, 123456, 3}, {1, 1, 0},
                 {1700000000, 0, 0}, {1700000000, 0, 7}, {4102444800, 654321, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s " << c.microseconds << " us id " << c.id);
        // The clock product is reduced before it is multiplied by the id. The second product then
        // stays below 8 · 2^32, so uint64 never overflows. Because reduction commutes with
        // multiplication, the result equals the full product mod 2^32.
        const uint64_t product = (static_cast<uint64_t>(c.seconds) * static_cast<uint64_t>(c.microseconds)) % 4294967296ull;
        const uint64_t expected = (product * static_cast<uint64_t>(c.id + 1)) % 4294967296ull;
        EXPECT_EQ(kOSRandomGenerator::seedFromTime(c.seconds, c.microseconds, c.id), expected);
    }
    // Microseconds reading 0 give the seed 0.
    EXPECT_EQ(kOSRandomGenerator::seedFromTime(1700000000, 0, 0), 0u);
}

// The constructor reads the clock somewhere between the two gettimeofday calls. Its seed must
// therefore be one of the seeds of the microseconds in that window.
TEST(DistributionSeeding, ConstructionSeedsFromClockAndReseedsProcessGenerator) {
    timeval before;
    timeval after;
    gettimeofday(&before, nullptr);
    kOSRandomLogNormalGenerator dist(1.0, 1.0, 2);  // the id reaches the base through the normal part
    const int nextRand = rand();
    gettimeofday(&after, nullptr);

    std::set<unsigned int> possible;
    // Both readings become microsecond counts so every instant between them can be walked in turn.
    // Each instant is split back into seconds and microseconds for seedFromTime with the same id
    // 2.
    const long long from = before.tv_sec * 1000000LL + before.tv_usec;
    const long long to = after.tv_sec * 1000000LL + after.tv_usec;
    for (long long t = from; t <= to; ++t) {
        possible.insert(kOSRandomGenerator::seedFromTime(t / 1000000, t % 1000000, 2));
    }
    EXPECT_EQ(possible.count(dist.currentSeed()), 1u);

    // Reseeding the process generator with the object's seed must reproduce the first rand() taken
    // after construction. So construction called srand with that seed and drew nothing from rand
    // itself.
    srand(dist.currentSeed());
    EXPECT_EQ(rand(), nextRand);
}

TEST(DistributionSeeding, EqualSeedsGiveEqualSequences) {
    kOSRandomGammaGenerator a(2.5, 1.0, 0);
    kOSRandomGammaGenerator b(2.5, 1.0, 0);
    a.reseed(424242u);
    b.reseed(424242u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.generate(), b.generate());
    }
    // After reseed(99), uniform_random must equal one rand_r step from 99, and currentSeed must
    // equal the advanced state. So currentSeed reports the live state, not the seed that was
    // given.
    unsigned int state = 99u;
    a.reseed(99u);
    EXPECT_EQ(a.uniform_random(), rand_r(&state) / 2147483648.0);
    EXPECT_EQ(a.currentSeed(), state);
}

TEST(DistributionDraws, SimpleKindsTransformOneUniform) {
    const unsigned int seed = 5150u;
    unsigned int state = seed;
    // Both kinds must use exactly this one step. The uniform maps u to -2 + 5u. The exponential
    // maps it to -ln(1 - u) · mean, which stays finite when u is 0.
    const double u = u01(&state);

    kOSRandomUniformGenerator uni(-2.0, 3.0, 0);
    uni.reseed(seed);
    EXPECT_DOUBLE_EQ(uni.generate(), -2.0 + u * 5.0);
    EXPECT_EQ(uni.currentSeed(), state);

    kOSRandomExpGenerator ex(4.0, 0);
    ex.reseed(seed);
    EXPECT_DOUBLE_EQ(ex.generate(), -std::log(1.0 - u) * 4.0);
    EXPECT_EQ(ex.currentSeed(), state);
}

TEST(DistributionDraws, ShapedKindsDrawFromTheirKernelsOnOwnState) {
    const unsigned int seed = 8675309u;
    for (int i = 0; i < 3; ++i) {
        // Each kernel is replayed on a fresh copy of seed + i. The object must return the kernel's
        // value bit for bit, and for t also leave the same state.
        unsigned int state = seed + i;
        const double t = rk_standard_t(&state, 3.0);
        kOSRandomtGenerator tDist(0, 3);
        tDist.reseed(seed + i);
        EXPECT_EQ(tDist.generate(), t);
        EXPECT_EQ(tDist.currentSeed(), state);

        state = seed + i;
        const double b = rk_beta(&state, 0.5, 0.7);
        kOSRandomBetaGenerator bDist(0.5, 0.7, 0);
        bDist.reseed(seed + i);
        EXPECT_EQ(bDist.generate(), b);

        state = seed + i;
        const double g = rk_gamma(&state, 3.0, 2.0);
        kOSRandomGammaGenerator gDist(3.0, 2.0, 0);
        gDist.reseed(seed + i);
        EXPECT_EQ(gDist.generate(), g);
    }
}

TEST(DistributionDraws, NormalHandsOutBoxMullerPairsInOrder) {
    const unsigned int seed = 20240607u;
    unsigned int state = seed;
    double z1, z2, z3, z4;
    // Two pairs are precomputed because four draws use two Box-Muller pairs.
    boxMullerPair(&state, &z1, &z2);
    boxMullerPair(&state, &z3, &z4);

    kOSRandomNormalGenerator n(1.0, 2.0, 0);
    n.reseed(seed);
    // The first draw uses z1 and keeps z2 pending. The pending value is stored unscaled, so the
    // setters below change how it is scaled but do not discard it.
    EXPECT_DOUBLE_EQ(n.generate(), 1.0 + 2.0 * z1);
    // The pending second value survives new parameters and is scaled by them.
    n.setMean(-5.0);
    n.setStdev(0.5);
    EXPECT_DOUBLE_EQ(n.generate(), -5.0 + 0.5 * z2);
    EXPECT_DOUBLE_EQ(n.generate(), -5.0 + 0.5 * z3);
    EXPECT_DOUBLE_EQ(n.generate(), -5.0 + 0.5 * z4);
    EXPECT_EQ(n.currentSeed(), state);  // one pair per two draws
}

TEST(DistributionDraws, LogNormalExponentiatesItsNormalPartsPairs) {
    const unsigned int seed = 777u;
    unsigned int state = seed;
    double z1, z2;
    boxMullerPair(&state, &z1, &z2);

    kOSRandomLogNormalGenerator ln(2.0, 1.5, 0);
    // The log-space parameters are read before reseeding. The draws are then exp(mu + sigma·z),
    // with z taken from the normal part's cached pair.
    const double mu = ln.kOSRandomNormalGenerator::mean();
    const double sigma = ln.kOSRandomNormalGenerator::stdev();
    ln.reseed(seed);
    EXPECT_DOUBLE_EQ(ln.generate(), std::exp(mu + sigma * z1));
    EXPECT_DOUBLE_EQ(ln.generate(), std::exp(mu + sigma * z2));
}

TEST(DistributionDraws, SepDrawUsesGammaAndTwoProcessUniforms) {
    const double beta = 0.5, xi = 2.0, mu = 1.5, sigma = 3.0;
    kOSRandomSEPGenerator sep(beta, xi, 0);
    sep.setMu(mu);
    sep.setSigma(sigma);

    const double b1 = 1.0 + beta;
    const double m1 = gammax(b1) / std::sqrt(gammax(1.5 * b1) * gammax(0.5 * b1));
    const double muXi = m1 * (xi - 1.0 / xi);
    const double sigmaXi = std::sqrt((1.0 - m1 * m1) * (xi * xi + 1.0 / (xi * xi)) + 2.0 * m1 * m1 - 1.0);
    // upperShare is the chance of the upper side; with xi = 2 it is 2 / 2.5 = 0.8. m1, muXi and
    // sigmaXi standardise the skewed draw to mean 0 and variance 1.
    const double upperShare = xi / (xi + 1.0 / xi);

    // One process seed for each side of the skewed density.
    for (double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        unsigned int processSeed = 1;
        // The search looks for the first process seed whose second process draw, read through
        // urand, picks the wanted side. The first draw is skipped, as the object's draw does.
        for (;; ++processSeed) {
            srand(processSeed);
            rand();
            if ((urand() < upperShare) == (side > 0.0)) break;
        }
        srand(processSeed);
        rand();
        rand();
        const int third = rand();

        unsigned int state = 1234u;
        // The gamma deviate, with shape b1 / 2 = 0.75 and scale 1, comes from the object's own
        // state. That is why currentSeed must end equal to this state.
        const double g = rk_gamma(&state, b1 / 2.0, 1.0);
        const double a = std::pow(std::fabs(g), b1 / 2.0) * std::sqrt(gammax(b1 / 2.0)) / std::sqrt(gammax(1.5 * b1));
        // The magnitude a is mirrored to the chosen side and stretched by xi^side. It is then
        // standardised with muXi and sigmaXi and moved to mu and sigma.
        const double expected = ((side * a * std::pow(xi, side) - muXi) / sigmaXi) * sigma + mu;

        sep.reseed(1234u);
        srand(processSeed);
        EXPECT_NEAR(sep.generate(), expected, 1e-13 * std::fabs(expected));
        EXPECT_EQ(rand(), third);  // exactly two process-wide draws taken
        EXPECT_EQ(sep.currentSeed(), state);
    }
}

TEST(DistributionDraws, SepDrawWithKurtosisBelowMinusOneIsNaN) {
    // (beta + 1) / 2 is then no gamma shape. Just below -1 the gamma kernel
    // would never return; at -2 it would hand back a number of no meaning.
    for (double beta : {-2.0, -1.0 - 1e-12}) {
        SCOPED_TRACE(beta);
        kOSRandomSEPGenerator sep(beta, 1.5, 0);
        // With beta at or below -1, the shape (beta + 1) / 2 is at most 0. The draw must return
        // NaN with the private state still at 77 and only the two process draws taken.
        sep.reseed(77u);
        srand(5u);
        rand();
        rand();
        const int third = rand();
        srand(5u);
        ASSERT_TRUE(std::isnan(sep.generate()));
        ASSERT_EQ(sep.currentSeed(), 77u);  // no gamma deviate was drawn
        EXPECT_EQ(rand(), third);  // the two process-wide draws are still taken
    }
}

// Many draws against the distribution function: the 0.1 % critical distance.
TEST(DistributionFit, ClosedFormKindsPassKolmogorovSmirnov) {
    const int n = 20000;
    // These are the log-space parameters for arithmetic mean 2 and stdev 1.5. The coefficient of
    // variation is 0.75, so sigma² = ln(1.5625) and mu = ln 2 - sigma² / 2.
    const double lnSigma = std::sqrt(std::log(1.0 + 0.75 * 0.75));
    const double lnMu = std::log(2.0) - 0.5 * lnSigma * lnSigma;
    const struct {
        const char* kind;
        double p1, p2;
        std::function<double(double)> cdf;
    } cases[] = {
        {"uniform", -2.0, 3.0, [](double x) { return std::fmin(1.0, std::fmax(0.0, (x + 2.0) / 5.0)); }},
        {"exp", 2.0, 0.0, [](double x) { return x <= 0.0 ? 0.0 : 1.0 - std::exp(-x / 2.0); }},
        {"normal", 1.0, 3.0, [](double x) { return normalCdf((x - 1.0) / 3.0); }},
        {"lognormal", 2.0, 1.5,
         [=](double x) { return x <= 0.0 ? 0.0 : normalCdf((std::log(x) - lnMu) / lnSigma); }},
    };
    // Each kind gets the next seed, so the samples differ between kinds yet repeat from run to
    // run.
    unsigned int seed = 1001u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto dist = makeDistribution(c.kind, c.p1, c.p2);
        EXPECT_LT(ksDistance(drawSample(*dist, seed++, n), c.cdf), ksCritical(n));
    }
}

TEST(DistributionFit, SepDrawsFollowItsOwnDensity) {
    // The distribution function is the integral of exp(logLikeli), so this
    // ties the draw to the density.
    const int n = 20000;
    const double params[][4] = {{0.5, 2.0, 1.0, 3.0}, {-0.5, 0.6, 0.0, 1.0}, {0.9, 1.3, 0.0, 1.0}};
    for (const auto& p : params) {
        SCOPED_TRACE(testing::Message() << "beta " << p[0] << " xi " << p[1]);
        kOSRandomSEPGenerator sep(p[0], p[1], 0);
        sep.setMu(p[2]);
        sep.setSigma(p[3]);
        const double lo = p[2] - 20.0 * p[3];
        const double h = 1e-3 * p[3];
        // The table holds the trapezoid integral of the density from mu - 20σ in 40000 steps of
        // σ/1000, which ends at mu + 20σ. cum has 40001 entries.
        std::vector<double> cum(1, 0.0);
        double prev = std::exp(sep.logLikeli(lo));
        for (int i = 1; i <= 40000; ++i) {
            const double f = std::exp(sep.logLikeli(lo + i * h));
            cum.push_back(cum.back() + 0.5 * (f + prev) * h);
            prev = f;
        }
        auto cdf = [&](double x) {
            const double pos = (x - lo) / h;
            if (pos <= 0.0) return 0.0;
            // The clamp keeps i + 1 within the 40001 entries. Linear interpolation between grid
            // points gives the distribution function in between.
            if (pos >= cum.size() - 1) return 1.0;
            const size_t i = static_cast<size_t>(pos);
            return cum[i] + (pos - i) * (cum[i + 1] - cum[i]);
        };
        // Fixing the process generator fixes the side choices, so the whole sample is the same on
        // every run.
        srand(5u);
        EXPECT_LT(ksDistance(drawSample(sep, 31u, n), cdf), ksCritical(n));
    }
}

TEST(DistributionFit, EmpiricalQuantilesMatchReference) {
    // Draws once per parameter set; an empirical quantile of n draws has the
    // standard error sqrt(p (1 - p) / n) / density(quantile): allow 5 of them.
    const int n = 100000;
    std::string lastKey;
    std::vector<double> sorted;
    unsigned int seed = 90210u;
    for (const QuantileRef& r : kQuantileRefs) {
        const std::string key = testing::PrintToString(r.kind) + testing::PrintToString(r.p1) + testing::PrintToString(r.p2);
        // A new sample is drawn only when kind and parameters change, so rows that share a
        // parameter set must sit next to each other in kQuantileRefs.
        if (key != lastKey) {
            auto dist = makeDistribution(r.kind, r.p1, r.p2);
            sorted = drawSample(*dist, seed++, n);
            std::sort(sorted.begin(), sorted.end());
            lastKey = key;
        }
        SCOPED_TRACE(testing::Message() << r.kind << "(" << r.p1 << ", " << r.p2 << ") p " << r.probability);
        // The quantile at p is taken as sorted[floor(p·n)], for example sorted[50000] for p = 0.5,
        // so p must be below 1. For a standard normal at p = 0.5, se = sqrt(0.25 / 1e5) / 0.399 ≈
        // 0.004, which allows about 0.02.
        const double empirical = sorted[static_cast<size_t>(r.probability * n)];
        const double se = std::sqrt(r.probability * (1.0 - r.probability) / n) / r.density;
        EXPECT_NEAR(empirical, r.quantile, 5.0 * se);
    }
}
