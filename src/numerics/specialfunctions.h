#ifndef KOS_SPECIALFUNCTIONS_H
#define KOS_SPECIALFUNCTIONS_H

// Gamma function, its logarithm and the sign function used by the
// distribution constants. Our own series rather than std::tgamma /
// std::lgamma: every likelihood is built on these constants, and the library
// functions differ from one C library to the next in the last digits, which
// would make stored results irreproducible.

// Gamma(x) by the power series of 1/Gamma on the fractional part.
// x > 171 gives 1e308 (beyond the double range); so do zero and negative
// integers (the poles). Positive integers give (x-1)! exactly. NaN gives NaN.
double gammax(double x);

// log Gamma(x) for x > 0 by the Stirling series, shifted up to x >= 7.
// loggamma(1) and loggamma(2) are exactly 0. Outside x > 0 there is no real
// logarithm: x == 0 gives +inf and x < 0 gives NaN.
double loggamma(double x);

// +1.0 for x >= 0 (so sgn(0) is +1), else -1.0.
double sgn(double x);

#endif
