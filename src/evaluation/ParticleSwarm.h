// Particle-swarm minimisation inside bounds: the global search of a
// calibration, run before the simplex rounds (evaluation/NelderMead.h) when
// the layout switches it on.
//
// The swarm moves in the unit cube of its bounds (coordinate 0 stands for a
// dimension's lower bound, 1 for its upper bound) without being confined to
// it. Particle 0 starts at the current parameter values, the others at random
// points; each particle is pulled towards its own best point and towards the
// best point of its ring of neighbours, with a velocity limited to a tenth of
// the range per round. The search ends after maxRounds rounds, or when the
// best score has stayed the same for idleRounds rounds.
//
// The routine particleSwarmMinimize works on an objective callback;
// kOSParticleSwarmOptimize runs it on a layout's evaluator.
#pragma once

#include <string>
#include <vector>

#include "evaluation/Objective.h"
#include "evaluation/kOSBoundsList.h"

class kOSEvaluator;
class kOSParameterManager;

// The swarm on an evaluator's score over its store's plain values, one
// dimension per bound pair; the store's listed names and current values give
// the record names and particle 0. Prints "Running particle swarm optimization
// test.\n" first. Refuses (message, empty result) without evaluator, without
// store, with fewer store names than bound pairs, and as particleSwarmMinimize
// does. Seeds the process-wide generator from the clock in whole seconds (the
// calibration clock of kOSCalibrationProgress). Each evaluation installs the
// point it scores; installing the result is the caller's business.
std::vector<double> kOSParticleSwarmOptimize(kOSEvaluator* evaluator, kOSBoundsList bounds,
                                             int size, int maxRounds, int idleRounds);

// A uniform number on [0, 1) from the process-wide generator: rand() / 2^31.
double Rnd();

// Minimises f over the dimensions of `bounds` with `size` particles. `names`
// and `current` give, per dimension, the parameter name for the progress
// records and the starting value of particle 0; both may be longer than the
// bounds (the extra entries are ignored). The process-wide generator is seeded
// with `seed`.
//
// Prints "PSO #<round>\t[<best score, six decimals>]\n" per round and appends a
// "particleswarm" progress record for every round that does not end the search
// by the idle rule. Returns the best point in parameter units.
//
// Refuses, printing the reason and returning an empty vector, when there are
// fewer names or current values than bounds, or when size or maxRounds is
// below 1. An idleRounds of 0 or below ends the search after round 0.
std::vector<double> particleSwarmMinimize(const kOSObjective& f,
                                          const std::vector<std::string>& names,
                                          const std::vector<double>& current,
                                          const kOSBoundsList& bounds, int size, int maxRounds,
                                          int idleRounds, unsigned seed);

// The ring neighbourhood of a particle: the width + 1 consecutive particle
// indices from particle - width/2 on, wrapped into 0 ... size-1, written to
// ring[0 ... width]. The swarm uses width min(2 D, size) for D dimensions.
void swarmRing(int particle, int width, int size, int* ring);

// The swarm bounds of a calibration: per plain parameter, in store order, the
// limits the store holds for it, or else (0, 10 x) for a parameter of value x
// (sorted, so a negative x gives (10 x, 0); (0, 0) for x = 0).
kOSBoundsList calibrationBounds(kOSParameterManager& store);

// Storage helpers of the swarm: a rows x cols array of zeros whose rows are
// separate allocations, its release (a null array is accepted), and a zeroed
// array of n elements (freed with delete[]).
template <typename T>
T** make2Darray(int rows, int cols) {
  T** array = new T*[rows];
  for (int r = 0; r < rows; ++r) array[r] = new T[cols]();
  return array;
}

template <typename T>
void delete2Darray(T** array, int rows, int /*cols*/) {
  if (!array) return;
  for (int r = 0; r < rows; ++r) delete[] array[r];
  delete[] array;
}

template <typename T>
T* make1Darray(int n) {
  return new T[n]();
}
