// The Nelder–Mead simplex minimiser with the factorial probe test and
// restarts (Applied Statistics algorithm AS 47), and the restarted rounds in
// which a calibration runs it.
//
// Both work on an objective callback (evaluation/Objective.h), so they are
// independent of layouts: kOSEvaluator::NelderMead and kOSEvaluator::calibrate
// hand them the evaluator's score. Use the particle swarm
// (evaluation/ParticleSwarm.h) for a global search inside bounds; the simplex
// is a local search from one point.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "evaluation/Objective.h"

// Minimises f from `start` (n values). On return:
//   xmin, ynewlo  the best point found and its value;
//   icount        the number of calls of f;
//   numres        the number of restarts;
//   ifault        0  converged, and no probe of +-0.001*step[i] along any
//                    coordinate found a lower value;
//                 1  input refused (reqmin <= 0, n < 1 or konvge < 1): f is
//                    not called and xmin, ynewlo, icount, numres are untouched;
//                 2  more than kcount calls of f were needed.
// `step` gives the size (any sign) of the first simplex's edge along each
// coordinate; a restart builds a simplex 1000 times smaller around the point
// the probe improved on. The convergence test runs every `konvge` moves: the
// variance-like sum of squares of the vertex values against reqmin * n.
// `start` is changed and restored while a simplex is built, and overwritten
// with the restart point on a restart.
void nelderMeadMinimize(const kOSObjective& f, int n, double* start, double* xmin, double* ynewlo,
                        double reqmin, const double* step, int konvge, int kcount, int* icount,
                        int* numres, int* ifault);

// The simplex phase of a calibration: up to maxRounds rounds of
// nelderMeadMinimize (konvge 10, kcount 100, reqmin = tolerance), each started
// afresh from the point the round before installed, with steps of
// scale * x_i / 5 (0.1 in place of an x_i of exactly 0) and a scale that
// shrinks by 1 % per round.
//
// Prints "Nelder-Mead Simplex Optimization...\n", then "[%0.6g]\n" with each
// round's best value, and appends a "simplex" progress record per round.
// `install` puts a point into the model (the objective may leave any point it
// evaluated installed); `names` label the record lines.
//
// From round 1 on the phase stops when a round's value differs from the round
// before by less than the tolerance, or is higher. A higher round is recorded
// but the round before it is installed again, so the phase never leaves a
// worse point than it reached. When the minimiser refuses its input (no
// parameter, or a tolerance of 0 or below) the phase prints one error line,
// installs and records nothing and ends.
//
// Returns the point left installed (the start when nothing was installed).
std::vector<double> simplexPhase(const kOSObjective& f,
                                 const std::function<void(const std::vector<double>&)>& install,
                                 const std::vector<std::string>& names, std::vector<double> start,
                                 double tolerance, int maxRounds);
