// The particle swarm over an objective callback: refusals, the ring of
// neighbours, the stop rules and their records, the velocity limit seen from
// the evaluated points, degenerate and out-of-range dimensions; the bound
// types and the calibration's bounds from a parameter store.
#include "evaluation/ParticleSwarm.h"

#include "evaluation/CalibrationTestSupport.h"
#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

kOSBoundsList boundsOf(const std::vector<std::pair<double, double>>& pairs) {
  kOSBoundsList list;
  for (const auto& p : pairs) list.add(p.first, p.second);
  return list;
}

TEST(BoundsList, AddSortsEachPairAndMakeBoundsKeepsOrder) {
  kOSBoundsList list;
  list.add(5.0, 2.0);
  list.add(-1.0, 3.0);
  list.add(4.0, 4.0);
  ASSERT_EQ(list.bounds.size(), 3u);
  EXPECT_EQ(list.bounds[0].lower, 2.0);
  EXPECT_EQ(list.bounds[0].upper, 5.0);
  EXPECT_EQ(list.bounds[1].lower, -1.0);
  EXPECT_EQ(list.bounds[1].upper, 3.0);
  EXPECT_EQ(list.bounds[2].lower, 4.0);
  EXPECT_EQ(list.bounds[2].upper, 4.0);

  const kOSBounds kept = kOSMakeBounds(5.0, 2.0);
  EXPECT_EQ(kept.lower, 5.0);
  EXPECT_EQ(kept.upper, 2.0);

  kOSBoundsList copy = list;
  copy.add(0.0, 1.0);
  copy = copy;
  EXPECT_EQ(copy.bounds.size(), 4u);
  EXPECT_EQ(list.bounds.size(), 3u);
}

TEST(CalibrationBounds, LimitsElseTenTimesTheValue) {
  kOSParameterManager store;
  store.initParam("a", 5.0);
  store.initParam("b", -2.0);
  store.initParam("c", 0.0);
  store.initParam("d", "sed", 3.0);
  store.setLimitsForParam(kOSLimits{1.0, 4.0}, "d", "sed");
  store.initParam("e", 1.0);
  store.setLimitsForParam(kOSLimits{6.0, 2.0}, "e", "");
  store.initParam("f", "water", 7.0);
  store.setLimitsForParam(kOSLimits{-1.0, 1.0}, "f", "sed");  // another key's limits

  const kOSBoundsList list = calibrationBounds(store);
  const double expected[][2] = {{0.0, 50.0}, {-20.0, 0.0}, {0.0, 0.0},
                                {1.0, 4.0},  {2.0, 6.0},   {0.0, 70.0}};
  ASSERT_EQ(list.bounds.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list.bounds[i].lower, expected[i][0]) << "parameter " << i;
    EXPECT_EQ(list.bounds[i].upper, expected[i][1]) << "parameter " << i;
  }
}

TEST(SwarmRing, ConsecutiveIndicesWrapAroundTheSwarm) {
  struct Case {
    int particle, width, size;
    std::vector<int> ring;
  };
  const Case cases[] = {
      {5, 2, 20, {4, 5, 6}},                                 // one dimension
      {0, 6, 20, {17, 18, 19, 0, 1, 2, 3}},                  // three dimensions
      {19, 6, 20, {16, 17, 18, 19, 0, 1, 2}},
      {3, 20, 20, {13, 14, 15, 16, 17, 18, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {0, 1, 1, {0, 0}},                                     // one particle: only itself
      {2, 0, 4, {2}},                                        // no dimension
  };
  for (const Case& c : cases) {
    std::vector<int> ring(c.width + 1, -1);
    swarmRing(c.particle, c.width, c.size, ring.data());
    EXPECT_EQ(ring, c.ring) << "particle " << c.particle << " width " << c.width;
  }
}

TEST(SwarmArrays, ZeroedRowsAndNullRelease) {
  double** grid = make2Darray<double>(3, 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid[r][c], 0.0);
  delete2Darray(grid, 3, 4);
  delete2Darray<double>(nullptr, 3, 4);
  int* flags = make1Darray<int>(5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], 0);
  delete[] flags;
}

TEST(Rnd, UniformOnUnitIntervalFromTheProcessGenerator) {
  std::srand(42);
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) {
    first.push_back(Rnd());
    EXPECT_GE(first.back(), 0.0);
    EXPECT_LT(first.back(), 1.0);
  }
  std::srand(42);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Rnd(), first[i]);
}

class ParticleSwarmTest : public TempDirTest {};

TEST_F(ParticleSwarmTest, RefusalsPrintReasonAndReturnNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<double> current;
    int size, rounds;
    const char* message;
    std::vector<std::pair<double, double>> bounds = {{0, 10}, {0, 20}};
  };
  const char* names = "[Error]: The count of parameter names does not match PSO bounds dimension.\n";
  const char* empty = "[Error]: Particle swarm needs at least one particle and one round.\n";
  const char* infinite = "[Error]: Particle swarm needs a finite range for every parameter.\n";
  const double inf = INFINITY;
  const Case cases[] = {
      {"fewer names than bounds", {"a"}, {1.0, 2.0}, 5, 5, names},
      {"fewer values than bounds", {"a", "b"}, {1.0}, 5, 5, names},
      {"names are checked first", {"a"}, {1.0, 2.0}, 0, 0, names},
      {"no particle", {"a", "b"}, {1.0, 2.0}, 0, 5, empty},
      {"negative swarm", {"a", "b"}, {1.0, 2.0}, -3, 5, empty},
      {"no round", {"a", "b"}, {1.0, 2.0}, 5, 0, empty},
      // Particles in such a range would all map to NaN.
      {"unbounded range", {"a", "b"}, {1.0, 2.0}, 5, 5, infinite, {{0, 10}, {-inf, inf}}},
      {"infinite upper limit", {"a", "b"}, {1.0, 2.0}, 5, 5, infinite, {{0, inf}, {0, 20}}},
      {"range that overflows", {"a", "b"}, {1.0, 2.0}, 5, 5, infinite, {{0, 10}, {-1e308, 1e308}}},
      {"NaN limit", {"a", "b"}, {1.0, 2.0}, 5, 5, infinite, {{0, 10}, {NAN, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    StdoutCapture capture;
    const std::vector<double> result = particleSwarmMinimize(
        [&](const double*, int) {
          ++calls;
          return 0.0;
        },
        c.names, c.current, boundsOf(c.bounds), c.size, c.rounds, 3, 1u);
    EXPECT_EQ(capture.release(), c.message);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fileExists(kOSCalibrationProgress::fileName));
  }
}

// On a flat function particle 0 stays best and its starting point is the best
// point of every round, whatever the random moves: the records are exact.
// Longer name and value lists than bounds are accepted (the first are used).
TEST_F(ParticleSwarmTest, IdleRuleEndsSearchAndRecordsEarlierRounds) {
  FrozenClock clock(FrozenClock::kWhen);
  int calls = 0;
  StdoutCapture capture;
  const std::vector<double> result = particleSwarmMinimize(
      [&](const double*, int n) {
        EXPECT_EQ(n, 2);
        ++calls;
        return 3.5;
      },
      {"a", "k[sed2]", "unused"}, {1.5, -2.0, 9.0}, boundsOf({{0, 15}, {-20, 0}}), 4, 10, 2, 7u);
  EXPECT_EQ(capture.release(), "PSO #0\t[3.500000]\nPSO #1\t[3.500000]\nPSO #2\t[3.500000]\n");
  EXPECT_EQ(calls, 12);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_NEAR(result[0], 1.5, 1e-14);
  EXPECT_NEAR(result[1], -2.0, 1e-14);

  std::string record;
  for (int round = 0; round < 2; ++round)
    record += std::string("#BEGIN RECORD\n#time=") + FrozenClock::kWhenText +
              "\n\n#creator=particleswarm\n#iteration=" + std::to_string(round) +
              "\n\ta: 1.5\n\tk[sed2]: -2\n#eval=[3.5]\n#END RECORD\n";
  EXPECT_EQ(readFile(kOSCalibrationProgress::fileName), record);
}

// Without dimensions every round scores the same empty point: the idle rule
// ends the search after rounds 0 ... I with records for rounds 0 ... I-1,
// unless the round limit comes first (then the last round is recorded too).
TEST_F(ParticleSwarmTest, RoundsAndRecordsOfTheStopRules) {
  struct Case {
    int size, rounds, idle;
    int roundsRun, records;
  };
  const Case cases[] = {
      {5, 10, 3, 4, 3},   // idle rule
      {5, 2, 3, 2, 2},    // round limit first
      {5, 10, 1, 2, 1},   // ends at round 1
      {5, 10, 0, 1, 0},   // no idle round allowed: round 0 only, no record
      {5, 10, -4, 1, 0},
      {1, 10, 2, 3, 2},   // a swarm of one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("S " + std::to_string(c.size) + " R " + std::to_string(c.rounds) + " I " +
                 std::to_string(c.idle));
    std::remove(kOSCalibrationProgress::fileName);
    int calls = 0;
    StdoutCapture capture;
    const std::vector<double> result = particleSwarmMinimize(
        [&](const double*, int n) {
          EXPECT_EQ(n, 0);
          ++calls;
          return -1.25;
        },
        {}, {}, kOSBoundsList(), c.size, c.rounds, c.idle, 3u);
    const std::vector<std::string> printed = lines(capture.release());
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(calls, c.size * c.roundsRun);
    ASSERT_EQ(printed.size(), static_cast<size_t>(c.roundsRun));
    for (int r = 0; r < c.roundsRun; ++r) EXPECT_EQ(printed[r], "PSO #" + std::to_string(r) + "\t[-1.250000]");
    const std::vector<ProgressRecord> records = readProgressRecords();
    ASSERT_EQ(records.size(), static_cast<size_t>(c.records));
    for (int r = 0; r < c.records; ++r) {
      EXPECT_EQ(records[r].iteration, r);
      EXPECT_TRUE(records[r].values.empty());
    }
  }
}

// A real search with a fixed seed, watched from outside: particle i of round
// r is evaluation r*S + i, so successive points of a particle show its
// velocity, which never exceeds a tenth of the range (and reaches it).
TEST_F(ParticleSwarmTest, SearchImprovesWithinVelocityLimit) {
  const int S = 10, R = 40;
  const double lower[2] = {-2.0, -1.0}, upper[2] = {2.0, 3.0};
  auto rosenbrock = [](const double* x) {
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
  };
  const std::vector<double> start = {-1.2, 1.0};

  std::vector<std::vector<double>> points;
  StdoutCapture capture;
  const std::vector<double> result = particleSwarmMinimize(
      [&](const double* x, int) {
        points.push_back({x[0], x[1]});
        return rosenbrock(x);
      },
      {"x", "y"}, start, boundsOf({{lower[0], upper[0]}, {lower[1], upper[1]}}), S, R, 8, 12345u);
  const std::vector<std::string> printed = lines(capture.release());

  ASSERT_EQ(result.size(), 2u);
  EXPECT_LT(rosenbrock(result.data()), rosenbrock(start.data()));
  ASSERT_EQ(points.size() % S, 0u);
  const size_t rounds = points.size() / S;
  ASSERT_EQ(printed.size(), rounds);
  EXPECT_NEAR(points[0][0], start[0], 1e-15);  // particle 0 starts at the current values
  EXPECT_NEAR(points[0][1], start[1], 1e-15);

  double largestStep[2] = {0.0, 0.0};
  for (size_t r = 1; r < rounds; ++r)
    for (int i = 0; i < S; ++i)
      for (int j = 0; j < 2; ++j) {
        const double step = std::fabs(points[r * S + i][j] - points[(r - 1) * S + i][j]);
        largestStep[j] = std::max(largestStep[j], step);
      }
  for (int j = 0; j < 2; ++j) {
    const double limit = 0.1 * (upper[j] - lower[j]);
    EXPECT_LE(largestStep[j], limit * (1 + 1e-12)) << "dimension " << j;
    EXPECT_GE(largestStep[j], limit * (1 - 1e-12)) << "dimension " << j;
  }

  // Recorded best scores never increase, the last line's score is the score
  // of the point returned, and the last record holds that point.
  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_FALSE(records.empty());
  for (size_t k = 1; k < records.size(); ++k) EXPECT_LE(records[k].eval, records[k - 1].eval);
  EXPECT_EQ(printed.back(), "PSO #" + std::to_string(rounds - 1) + "\t[" +
                                format("%lf", rosenbrock(result.data())) + "]");
  EXPECT_EQ(format("%g", records.back().values[0].second), format("%g", result[0]));
  EXPECT_EQ(format("%g", records.back().values[1].second), format("%g", result[1]));

  // The same seed gives the same search.
  std::remove(kOSCalibrationProgress::fileName);
  StdoutCapture again;
  const std::vector<double> repeat = particleSwarmMinimize(
      [&](const double* x, int) { return rosenbrock(x); }, {"x", "y"}, start,
      boundsOf({{lower[0], upper[0]}, {lower[1], upper[1]}}), S, R, 8, 12345u);
  again.release();
  EXPECT_EQ(repeat, result);
}

// When the current point beats every random particle, it is the first best
// point; a later round can only improve on it.
TEST_F(ParticleSwarmTest, CurrentPointIsFirstBestWhenItScoresBest) {
  StdoutCapture capture;
  particleSwarmMinimize(
      [](const double* x, int) { return (x[0] - 3.0) * (x[0] - 3.0) + (x[1] + 1.0) * (x[1] + 1.0); },
      {"a", "b"}, {3.0, -1.0}, boundsOf({{0, 30}, {-10, 0}}), 6, 5, 10, 99u);
  capture.release();
  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_EQ(records.size(), 5u);
  for (const ProgressRecord& record : records) {
    EXPECT_EQ(record.values[0].second, 3.0);
    EXPECT_EQ(record.values[1].second, -1.0);
    EXPECT_EQ(record.eval, 0.0);
  }
}

// A dimension of zero range pins every particle to its one value (also
// particle 0, whose start lies elsewhere); a start outside the bounds is
// evaluated where it is, since positions are not confined.
TEST_F(ParticleSwarmTest, ZeroRangeAndOutOfBoundsDimensions) {
  std::vector<std::vector<double>> points;
  StdoutCapture capture;
  const std::vector<double> result = particleSwarmMinimize(
      [&](const double* x, int) {
        points.push_back({x[0], x[1], x[2]});
        return (x[2] - 0.5) * (x[2] - 0.5);
      },
      {"zero", "pinned", "outside"}, {0.0, 5.0, 2.5}, boundsOf({{0, 0}, {3, 3}, {0, 1}}), 8, 20, 5,
      2024u);
  capture.release();
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points[0][2], 2.5);
  for (const std::vector<double>& p : points) {
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 3.0);
    EXPECT_FALSE(std::isnan(p[2]));
  }
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], 0.0);
  EXPECT_EQ(result[1], 3.0);
  EXPECT_LT(std::fabs(result[2] - 0.5), 0.5);
}

}  // namespace
