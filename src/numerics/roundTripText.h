// Numbers written so that reading them back gives the same double.
//
// Six significant digits ("%g") cut a value that the program reads again (a
// sample of a narrow posterior, a calibrated parameter) to a neighbour of
// itself, and many distinct values to one. Files that are read back write
// their numbers in the shortest text that strtod turns into the same double.
#pragma once

#include <cstddef>

// Room for any text roundTripText writes, its terminating zero included.
constexpr std::size_t kRoundTripTextSize = 32;

// Writes value into buffer (kRoundTripTextSize characters) and returns the
// length. A value that "%g" already writes exactly keeps that text (0.1, 2.5,
// 1e-08, 100), so files look as before wherever six digits were enough; any
// other finite value gets the shortest text that reads back to it. Infinities
// and NaN are written as "%g" writes them ("inf", "-nan").
std::size_t roundTripText(double value, char* buffer);
