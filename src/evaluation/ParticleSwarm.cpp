/*
 * Searches a bounded parameter space with a particle swarm that lives in unit coordinates, one
 * 0-to-1 span per bound, which are mapped onto parameter values only when the objective is called.
 * Particle 0 starts at the current values and the other particles start at random. Each round
 * scores every particle and keeps each particle's own best and the swarm's best. It then pulls
 * every particle towards its own best and towards the best of a ring of neighbours.
 * kOSParticleSwarmOptimize feeds the swarm an evaluator's plain parameters and score, and
 * calibrationBounds derives the bounds from a parameter store's limits.
 */
#include "evaluation/ParticleSwarm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "evaluation/kOSCalibrationProgress.h"
#include "evaluation/kOSEvaluator.h"
#include "kernel/kOSParameterManager.h"

namespace {

// The velocity limit per round, in units of a dimension's range, and the
// weights of the pulls towards a particle's own best and its ring's best.
const double kMaxVelocity = 0.1;
const double kPull = 2.0;

// A dimension of zero range maps every unit coordinate onto its one value
// (no 0 * infinity for a particle that ran off), and a value onto 0.
double toParameter(double unit, const kOSBounds& b) {
  if (b.upper == b.lower) return b.lower;
  return b.lower + unit * (b.upper - b.lower);
}

// Inverse of toParameter: with bounds 0 and 20, a value of 2 gives 0.1.
double toUnit(double value, const kOSBounds& b) {
  if (b.upper == b.lower) return 0.0;
  return (value - b.lower) / (b.upper - b.lower);
}

}  // namespace

// RAND_MAX is an int and so below 2^31, which keeps every result in [0, 1).
double Rnd() { return std::rand() / 2147483648.0; }

void swarmRing(int particle, int width, int size, int* ring) {
  // Fills width + 1 indices centred on the particle and wraps them around the swarm; the second
  // modulo turns negative indices positive, e.g. particle 0, width 4, size 10 gives 8, 9, 0, 1, 2.
  const int first = particle - width / 2;
  for (int k = 0; k <= width; ++k) ring[k] = ((first + k) % size + size) % size;
}

std::vector<double> particleSwarmMinimize(const kOSObjective& f,
                                          const std::vector<std::string>& names,
                                          const std::vector<double>& current,
                                          const kOSBoundsList& bounds, int size, int maxRounds,
                                          int idleRounds, unsigned seed) {
  const std::vector<kOSBounds>& range = bounds.bounds;
  const int D = static_cast<int>(range.size());
  // Names and the start point may be longer than the bounds; only their first D entries are used.
  if (static_cast<int>(names.size()) < D || static_cast<int>(current.size()) < D) {
    std::printf("[Error]: The count of parameter names does not match PSO bounds dimension.\n");
    return {};
  }
  if (size < 1 || maxRounds < 1) {
    std::printf("[Error]: Particle swarm needs at least one particle and one round.\n");
    return {};
  }
  // A unit coordinate maps onto lower + u * (upper - lower): a range that is
  // not a finite number (an infinite limit, or limits so far apart that their
  // difference overflows) would turn every particle into NaN, and the swarm's
  // result with it.
  for (const kOSBounds& b : range) {
    if (!std::isfinite(b.upper - b.lower)) {
      std::printf("[Error]: Particle swarm needs a finite range for every parameter.\n");
      return {};
    }
  }
  const int S = size;
  const int K = std::min(2 * D, S);  // ring width: K + 1 neighbours, the particle in the middle
  std::srand(seed);

  double** position = make2Darray<double>(S, D);
  double** velocity = make2Darray<double>(S, D);
  double** bestPosition = make2Darray<double>(S, D);
  double* cost = make1Darray<double>(S);
  double* bestCost = make1Darray<double>(S);
  int* ring = make1Darray<int>(K + 1);
  double* point = make1Darray<double>(D);

  for (int i = 0; i < S; ++i) {
    for (int j = 0; j < D; ++j) {
      // Because particle 0 starts at the current values, the swarm's best cost is never worse than
      // the starting point's score.
      position[i][j] = i == 0 ? toUnit(current[j], range[j]) : Rnd();
      bestPosition[i][j] = position[i][j];
      velocity[i][j] = kMaxVelocity * Rnd();
      if (Rnd() > 0.5) velocity[i][j] = -velocity[i][j];
    }
  }

  auto mapToParameters = [&](const double* unit) {
    for (int j = 0; j < D; ++j) point[j] = toParameter(unit[j], range[j]);
  };

  int best = 0;
  int idle = 0;
  double lastBestCost = 0.0;
  std::vector<double> result;

  for (int round = 0; round < maxRounds; ++round) {
    for (int i = 0; i < S; ++i) {
      mapToParameters(position[i]);
      cost[i] = f(point, D);
      // In round 0 bestPosition already equals position, so only the cost is recorded; the swarm's
      // best is chosen once, just below.
      if (round == 0) {
        bestCost[i] = cost[i];
      } else if (cost[i] < bestCost[i]) {
        bestCost[i] = cost[i];
        std::copy(position[i], position[i] + D, bestPosition[i]);
        // best moves to any particle whose new own best beats the current swarm best.
        if (bestCost[i] < bestCost[best]) best = i;
      }
    }
    if (round == 0) {
      best = 0;
      for (int i = 1; i < S; ++i)
        if (bestCost[i] < bestCost[best]) best = i;
    }

    for (int i = 0; i < S; ++i) {
      swarmRing(i, K, S, ring);
      int leader = ring[0];
      for (int k = 1; k <= K; ++k)
        if (bestCost[ring[k]] < bestCost[leader]) leader = ring[k];

      for (int j = 0; j < D; ++j) {
        const double r1 = Rnd();
        const double r2 = Rnd();
        const double r3 = Rnd();
        // Keeps between half and all of the old velocity and adds random pulls of up to twice the
        // distance to the particle's own best and to the ring leader's best; each component is
        // then clamped to a tenth of the range per round.
        double v = (0.5 + r1 / 2.0) * velocity[i][j] +
                   kPull * r2 * (bestPosition[i][j] - position[i][j]) +
                   kPull * r3 * (bestPosition[leader][j] - position[i][j]);
        if (v > kMaxVelocity) v = kMaxVelocity;
        if (v < -kMaxVelocity) v = -kMaxVelocity;
        velocity[i][j] = v;
      }
      for (int j = 0; j < D; ++j) position[i][j] += velocity[i][j];
    }

    // Refreshed every round, so the result holds the best point seen even when the loop stops
    // early.
    mapToParameters(bestPosition[best]);
    result.assign(point, point + D);
    std::printf("PSO #%d", round);
    std::printf("\t[%lf]\n", bestCost[best]);

    // Counts consecutive rounds whose best cost equals the previous one exactly. With idleRounds 3
    // the search stops after the third such round, and an idleRounds of 0 or less stops it after
    // round 0.
    if (round >= 1 && bestCost[best] == lastBestCost)
      ++idle;
    else
      idle = 0;
    lastBestCost = bestCost[best];
    if (idle >= idleRounds) break;

    // Reached only when the loop goes on, so the round that stops the search leaves no progress
    // record.
    kOSCalibrationProgress::append("particleswarm", round, names, point, D, bestCost[best]);
  }

  delete2Darray(position, S, D);
  delete2Darray(velocity, S, D);
  delete2Darray(bestPosition, S, D);
  delete[] cost;
  delete[] bestCost;
  delete[] ring;
  delete[] point;
  return result;
}

std::vector<double> kOSParticleSwarmOptimize(kOSEvaluator* evaluator, kOSBoundsList bounds,
                                             int size, int maxRounds, int idleRounds) {
  std::printf("Running particle swarm optimization test.\n");
  if (!evaluator) {
    std::printf("[Error]: no evaluator specified for PSO optimization.\n");
    return {};
  }
  kOSParameterManager* store = evaluator->parameters();
  if (!store) {
    std::printf("[Error]: Evaluator does not have parameters for PSO optimization.\n");
    return {};
  }
  const std::vector<std::string> names = store->namesForPlainValues();
  const std::vector<double> current = store->plainValues();
  // The cast is needed because evaluate takes a non-const pointer; the seed is
  // kOSCalibrationProgress::now() converted to unsigned.
  return particleSwarmMinimize(
      [evaluator](const double* x, int n) { return evaluator->evaluate(const_cast<double*>(x), n); },
      names, current, bounds, size, maxRounds, idleRounds,
      static_cast<unsigned>(kOSCalibrationProgress::now()));
}

kOSBoundsList calibrationBounds(kOSParameterManager& store) {
  const std::vector<std::string> names = store.namesForPlainValues();
  const std::vector<double> values = store.plainValues();
  kOSBoundsList list;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string key = i < names.size() ? store.makeFlaggedStr(names[i]) : std::string();
    if (store.hasLimitsForParam(key)) {
      const kOSLimits limits = store.limitsForParam(key);
      list.add(limits.min, limits.max);
    } else {
      // Without limits, a value v gets the range 0 to 10 v: 2 gives 0 to 20, and -3 gives 0 to
      // -30, since the mapping stays linear when upper is below lower. A value of 0 gives a zero
      // range, which pins that parameter at 0.
      list.add(0.0, values[i] == 0.0 ? 0.0 : 10.0 * values[i]);
    }
  }
  return list;
}
