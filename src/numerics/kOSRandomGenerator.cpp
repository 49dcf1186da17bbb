/*
 * Base of the distribution objects: the constructor seeds the object's rand_r state from the clock
 * and id and mirrors that seed into srand, and uniform_random then advances that state in place.
 */
#include "numerics/kOSRandomGenerator.h"

#include <cstdint>
#include <cstdlib>
#include <sys/time.h>

unsigned int kOSRandomGenerator::seedFromTime(long seconds, long microseconds, int id)
{
    // Unsigned 32-bit products wrap around instead of overflowing.
    const uint32_t s = static_cast<uint32_t>(seconds);
    const uint32_t us = static_cast<uint32_t>(microseconds);
    const uint32_t factor = static_cast<uint32_t>(id) + 1u;
    // E.g. 10 seconds, 7 microseconds, id 2: 10 * 7 * 3 = 210.
    return static_cast<unsigned int>(s * us * factor);
}

kOSRandomGenerator::kOSRandomGenerator(int id)
    : seed(0)
{
    timeval now;
    gettimeofday(&now, nullptr);
    seed = seedFromTime(static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec), id);
    srand(seed);
}

kOSRandomGenerator::~kOSRandomGenerator() = default;

double kOSRandomGenerator::uniform_random()
{
    return rand_r(&seed) / 2147483648.0;
}
