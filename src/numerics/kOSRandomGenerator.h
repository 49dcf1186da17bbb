#ifndef KOS_RANDOM_GENERATOR_H
#define KOS_RANDOM_GENERATOR_H

// The common interface of the parametric distributions: draw one value, give
// the log density of a value, and take the parameters from named numbers.
//
// Every object carries its own rand_r state, seeded from the clock when it is
// made; the same seed also reseeds the process-wide rand() generator, which
// urand() and the skew exponential power draws consume. So the values drawn
// through the process-wide generator depend on which objects were made before.
//
// The kinds: kOSRandomUniformGenerator, kOSRandomExpGenerator,
// kOSRandomNormalGenerator, kOSRandomLogNormalGenerator, kOSRandomtGenerator,
// kOSRandomBetaGenerator, kOSRandomGammaGenerator, kOSRandomSEPGenerator.
// For plain deviates without an object use the rk_ kernels (randomkit.h) or
// the normal-distribution functions (normal.h).

#include <map>
#include <string>

class kOSRandomGenerator {
public:
    // Seeds the object from the time of day: seconds * microseconds * (id + 1)
    // in 32-bit unsigned arithmetic (wrapping), and calls srand with that seed.
    explicit kOSRandomGenerator(int id);
    virtual ~kOSRandomGenerator();

    // One draw from the distribution.
    virtual double generate() = 0;

    // Natural log of the density at x; -DBL_MAX outside the support.
    virtual double logLikeli(double x) = 0;

    // Takes the parameters from named values. Keys are read with the map's
    // subscript operator, so a missing key counts as 0; a value a setter
    // refuses leaves the earlier value in place.
    virtual void initialize(std::map<std::string, double> values) = 0;

    // rand_r(&seed) / 2^31: uniform on [0, 1), from the object's own state.
    double uniform_random();

    // The seed formula of the constructor, for given clock readings.
    static unsigned int seedFromTime(long seconds, long microseconds, int id);

    // Replaces the object's own rand_r state. The program seeds from the clock
    // only; this lets tests pin a draw sequence. It does not touch srand.
    void reseed(unsigned int state) { seed = state; }
    unsigned int currentSeed() const { return seed; }

protected:
    unsigned int seed;  // state of the object's own rand_r sequence
};

#endif
