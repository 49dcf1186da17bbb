#ifndef KOS_RANDOMKIT_H
#define KOS_RANDOMKIT_H

// Random-number kernels on an explicit rand_r state. The distribution objects
// pass their own seed, so every object draws an independent sequence; none of
// these touches the process-wide rand() generator.

// rand_r(state) / 2^31: uniform on [0, 1).
double rk_double(unsigned int* state);

// Standard normal deviate by Marsaglia's polar method. Each call makes a fresh
// pair and returns one of its values; nothing is kept between calls.
double rk_gauss(unsigned int* state);

// Standard exponential deviate, -log(1 - u).
double rk_standard_exponential(unsigned int* state);

// Gamma deviate of the given shape and scale 1: exactly one exponential for
// shape 1, rejection from the exponential below 1, Marsaglia and Tsang above.
// A shape that is not positive (or NaN) has no distribution and gives NaN
// without drawing.
double rk_standard_gamma(unsigned int* state, double shape);

// scale * rk_standard_gamma(state, shape).
double rk_gamma(unsigned int* state, double shape, double scale);

// Beta deviate: Johnk's method when both shapes are at most 1, otherwise the
// ratio of two gamma deviates. Shapes that are not positive (or NaN) have no
// distribution and give NaN without drawing.
double rk_beta(unsigned int* state, double a, double b);

// Student t deviate with df degrees of freedom, from one normal and one gamma.
double rk_standard_t(unsigned int* state, double df);

#endif
