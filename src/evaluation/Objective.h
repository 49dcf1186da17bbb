// The objective of the calibration routines: the score of one point, to be
// minimised.
//
// The simplex and the particle swarm search over this callback, so they run
// on any function of n doubles: the calibration hands them the evaluator's
// scoring of one simulation, the tests hand them known functions. The
// callback must not keep the pointer; the largest double marks a point that
// could not be scored (a failed simulation) and is treated as a very bad
// point, never as an error.
#pragma once

#include <functional>

typedef std::function<double(const double* x, int n)> kOSObjective;
