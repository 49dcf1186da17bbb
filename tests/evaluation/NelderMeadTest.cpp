// The restarted Nelder-Mead simplex on classic test functions against an
// independent implementation, its refusals, and the calibration's simplex
// rounds: steps, stop rules, progress lines and records.
#include "evaluation/NelderMead.h"

#include "evaluation/CalibrationTestSupport.h"
#include "support/ReferenceData.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// The reference repeats the same floating-point operations in the same order,
// so results agree to the last bits; the margin only absorbs libm differences
// between the two runs (atan in the helical valley).
const double kSameOperations = 1e-12;

double rosenbrock(const double* x) {
  const double a = x[1] - x[0] * x[0];
  const double b = 1.0 - x[0];
  return 100.0 * a * a + b * b;
}

double powellQuartic(const double* x) {
  const double a = x[0] + 10.0 * x[1];
  const double b = x[2] - x[3];
  const double c = x[1] - 2.0 * x[2];
  const double d = x[0] - x[3];
  return a * a + 5.0 * b * b + (c * c) * (c * c) + 10.0 * ((d * d) * (d * d));
}

double helicalValley(const double* x) {
  const double twoPi = 2.0 * M_PI;
  double theta;
  if (x[0] > 0.0)
    theta = std::atan(x[1] / x[0]) / twoPi;
  else if (x[0] < 0.0)
    theta = std::atan(x[1] / x[0]) / twoPi + 0.5;
  else
    theta = x[1] >= 0.0 ? 0.25 : -0.25;
  const double a = x[2] - 10.0 * theta;
  const double b = std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0;
  return 100.0 * (a * a + b * b) + x[2] * x[2];
}

// Sum of (x_i - 1)^2 over the first n coordinates.
template <int n>
double shiftedSphere(const double* x) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (x[i] - 1.0) * (x[i] - 1.0);
  return sum;
}

struct Problem {
  double (*f)(const double*);
  std::vector<double> start;
};

const std::map<std::string, Problem>& problems() {
  static const std::map<std::string, Problem> table = {
      {"rosenbrock", {rosenbrock, {-1.2, 1.0}}},
      {"powell", {powellQuartic, {3.0, -1.0, 0.0, 1.0}}},
      {"helical", {helicalValley, {-1.0, 0.0, 0.0}}},
      {"sphere99", {shiftedSphere<99>, std::vector<double>(99, 0.0)}},
      {"sphere100", {shiftedSphere<100>, std::vector<double>(100, 0.0)}},
  };
  return table;
}

void expectClose(double expected, double actual, const std::string& what) {
  EXPECT_NEAR(expected, actual, kSameOperations * std::max(1.0, std::fabs(expected))) << what;
}

// Reference: tests/reference/nelder_mead.py (nelder_mead.txt, "minimize" lines:
// case, kcount, icount, numres, ifault, ynewlo, xmin...). Steps 1, reqmin 1e-8,
// konvge 10; kcount 500 converges (Powell's quartic after restarts), kcount 50
// runs out of evaluations. With 99 and 100 coordinates the first simplex alone
// uses up a limit of 100: with 99 the probe test still runs (and restarts),
// with 100 the best vertex of the first simplex comes back at once.
TEST(NelderMeadMinimize, ClassicProblemsMatchIndependentImplementation) {
  int cases = 0;
  for (const ReferenceRecord& record : readReferenceFile("nelder_mead.txt")) {
    if (record.key() != "minimize") continue;
    ++cases;
    const std::string name = record.fields.at(1);
    const Problem& problem = problems().at(name);
    const int kcount = static_cast<int>(record.number(2));
    SCOPED_TRACE(name + " kcount " + record.fields.at(2));

    const int n = static_cast<int>(problem.start.size());
    std::vector<double> start = problem.start, step(n, 1.0), xmin(n);
    int calls = 0;
    kOSObjective f = [&](const double* x, int count) {
      EXPECT_EQ(count, n);
      ++calls;
      return problem.f(x);
    };
    double ynewlo = 0.0;
    int icount = -1, numres = -1, ifault = -1;
    nelderMeadMinimize(f, n, start.data(), xmin.data(), &ynewlo, 1e-8, step.data(), 10, kcount,
                       &icount, &numres, &ifault);

    EXPECT_EQ(icount, static_cast<int>(record.number(3)));
    EXPECT_EQ(numres, static_cast<int>(record.number(4)));
    EXPECT_EQ(ifault, static_cast<int>(record.number(5)));
    EXPECT_EQ(icount, calls);
    expectClose(record.number(6), ynewlo, "ynewlo");
    const std::vector<double> expected = record.numbers(7);
    ASSERT_EQ(expected.size(), xmin.size());
    for (int i = 0; i < n; ++i) expectClose(expected[i], xmin[i], "xmin[" + std::to_string(i) + "]");
    // The value reported is the value at the point reported.
    EXPECT_EQ(problem.f(xmin.data()), ynewlo);
  }
  EXPECT_EQ(cases, 8);
}

TEST(NelderMeadMinimize, RefusesBadInputWithoutEvaluating) {
  struct Case {
    const char* what;
    int n;
    double reqmin;
    int konvge;
  };
  const Case cases[] = {
      {"tolerance 0", 2, 0.0, 10},
      {"negative tolerance", 2, -1e-7, 10},
      {"NaN tolerance", 2, std::numeric_limits<double>::quiet_NaN(), 10},
      {"no coordinate", 0, 1e-7, 10},
      {"konvge 0", 2, 1e-7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    kOSObjective f = [&](const double*, int) {
      ++calls;
      return 0.0;
    };
    double start[2] = {1.0, 2.0}, step[2] = {1.0, 1.0}, xmin[2] = {-7.0, -7.0};
    double ynewlo = -7.0;
    int icount = -7, numres = -7, ifault = -7;
    nelderMeadMinimize(f, c.n, start, xmin, &ynewlo, c.reqmin, step, c.konvge, 100, &icount,
                       &numres, &ifault);
    EXPECT_EQ(ifault, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(xmin[0], -7.0);
    EXPECT_EQ(xmin[1], -7.0);
    EXPECT_EQ(ynewlo, -7.0);
    EXPECT_EQ(icount, -7);
    EXPECT_EQ(numres, -7);
  }
}

// The simplex rounds of a calibration, run in a temporary directory because
// every round appends to the progress file.
class SimplexPhaseTest : public TempDirTest {
protected:
  // Records every point the phase installs.
  std::function<void(const std::vector<double>&)> recorder() {
    return [this](const std::vector<double>& x) { installed.push_back(x); };
  }
  std::vector<std::vector<double>> installed;
};

// Reference: tests/reference/nelder_mead.py ("phase" and "round" lines), the
// rounds of the calibration with tolerance 1e-7 and at most 100 rounds.
TEST_F(SimplexPhaseTest, RoundsMatchIndependentImplementation) {
  std::map<std::string, std::vector<ReferenceRecord>> rounds;
  std::map<std::string, ReferenceRecord> phases;
  for (const ReferenceRecord& record : readReferenceFile("nelder_mead.txt")) {
    if (record.key() == "phase") phases.emplace(record.fields.at(1), record);
    if (record.key() == "round") rounds[record.fields.at(1)].push_back(record);
  }
  ASSERT_EQ(phases.size(), 2u);

  for (const auto& entry : phases) {
    const std::string name = entry.first;
    SCOPED_TRACE(name);
    std::remove(kOSCalibrationProgress::fileName);
    installed.clear();
    const Problem& problem = problems().at(name);
    const std::vector<std::string> names = {"p1", "p2", "p3", "p4"};

    StdoutCapture capture;
    const std::vector<double> result = simplexPhase(
        [&](const double* x, int) { return problem.f(x); }, recorder(),
        std::vector<std::string>(names.begin(), names.begin() + problem.start.size()),
        problem.start, entry.second.number(2), static_cast<int>(entry.second.number(3)));
    const std::string output = capture.release();

    const std::vector<ReferenceRecord>& expected = rounds[name];
    ASSERT_EQ(expected.size(), static_cast<size_t>(entry.second.number(4)));
    std::string lines = "Nelder-Mead Simplex Optimization...\n";
    for (const ReferenceRecord& round : expected) lines += "[" + format("%0.6g", round.number(3)) + "]\n";
    EXPECT_EQ(output, lines);

    const std::vector<ProgressRecord> records = readProgressRecords();
    ASSERT_EQ(records.size(), expected.size());
    ASSERT_EQ(installed.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(records[k].creator, "simplex");
      EXPECT_EQ(records[k].iteration, static_cast<int>(k));
      const std::vector<double> x = expected[k].numbers(4);
      ASSERT_EQ(records[k].values.size(), x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(records[k].values[i].first, names[i]);
        expectClose(x[i], installed[k][i], "installed");
      }
    }
    const std::vector<double> final = entry.second.numbers(5);
    ASSERT_EQ(result.size(), final.size());
    for (size_t i = 0; i < final.size(); ++i) expectClose(final[i], result[i], "result");
  }
}

// The whole progress file of a short phase, byte for byte.
TEST_F(SimplexPhaseTest, ProgressRecordsHaveExactFormat) {
  std::vector<ReferenceRecord> expected;
  for (const ReferenceRecord& record : readReferenceFile("nelder_mead.txt"))
    if (record.key() == "round" && record.fields.at(1) == "rosenbrock") expected.push_back(record);
  ASSERT_EQ(expected.size(), 3u);

  writeFile(kOSCalibrationProgress::fileName, "earlier content\n");
  {
    FrozenClock clock(FrozenClock::kWhen);
    StdoutCapture capture;
    simplexPhase([](const double* x, int) { return rosenbrock(x); }, recorder(), {"a", "k[sed2]"},
                 {-1.2, 1.0}, 1e-7, 100);
  }

  std::string text = "earlier content\n";
  for (size_t k = 0; k < expected.size(); ++k) {
    text += std::string("#BEGIN RECORD\n#time=") + FrozenClock::kWhenText +
            "\n\n#creator=simplex\n#iteration=" + std::to_string(k) + "\n";
    text += "\ta: " + format("%g", expected[k].number(4)) + "\n";
    text += "\tk[sed2]: " + format("%g", expected[k].number(5)) + "\n";
    text += "#eval=[" + format("%g", expected[k].number(3)) + "]\n#END RECORD\n";
  }
  EXPECT_EQ(readFile(kOSCalibrationProgress::fileName), text);
}

// Steps are a fifth of the value (0.1 / 5 for a value of 0, negative for a
// negative value) and shrink by 1 % per round. The function's minimum is the
// start itself, so both rounds start there; each round's first evaluations are
// the start and then one step along each coordinate.
TEST_F(SimplexPhaseTest, StepsScaleWithValueAndShrinkPerRound) {
  std::vector<std::vector<double>> points;
  std::vector<size_t> roundStarts;
  auto f = [&](const double* x, int) {
    points.push_back({x[0], x[1]});
    return x[0] * x[0] + (x[1] + 3.0) * (x[1] + 3.0);
  };
  auto install = [&](const std::vector<double>& x) {
    installed.push_back(x);
    roundStarts.push_back(points.size());
  };
  StdoutCapture capture;
  const std::vector<double> result = simplexPhase(f, install, {"a", "b"}, {0.0, -3.0}, 1e-7, 100);
  EXPECT_EQ(capture.release(), "Nelder-Mead Simplex Optimization...\n[0]\n[0]\n");
  ASSERT_EQ(roundStarts.size(), 2u);

  const double round0[3][2] = {{0.0, -3.0}, {0.02, -3.0}, {0.0, -3.6}};
  const double round1[3][2] = {{0.0, -3.0}, {0.0198, -3.0}, {0.0, -3.594}};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(points[k][i], round0[k][i], 1e-15) << "round 0 point " << k;
      EXPECT_NEAR(points[roundStarts[0] + k][i], round1[k][i], 1e-15) << "round 1 point " << k;
    }
  }
  EXPECT_EQ(result, (std::vector<double>{0.0, -3.0}));
}

// A function whose level is set per round (by the number of points installed
// so far) shows the stop rules between rounds.
TEST_F(SimplexPhaseTest, StopRulesBetweenRounds) {
  struct Case {
    const char* what;
    std::vector<double> levels;
    double tolerance;
    int maxRounds;
    std::string output;
  };
  const Case cases[] = {
      {"a change of exactly the tolerance goes on", {1.0, 0.75, 0.75, 0.5}, 0.25, 100,
       "[1]\n[0.75]\n[0.75]\n"},
      {"a change below the tolerance stops", {2.0, 1.9, 1.0}, 0.25, 100, "[2]\n[1.9]\n"},
      {"round 0 never stops", {2.0, 2.0}, 0.25, 1, "[2]\n"},
      {"the round limit stops", {4.0, 3.0, 2.0, 1.0}, 0.25, 3, "[4]\n[3]\n[2]\n"},
      {"no round at all", {1.0}, 0.25, 0, ""},
      {"negative round limit", {1.0}, 0.25, -2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(kOSCalibrationProgress::fileName);
    installed.clear();
    auto f = [&](const double*, int) { return c.levels[std::min(installed.size(), c.levels.size() - 1)]; };
    StdoutCapture capture;
    const std::vector<double> result = simplexPhase(f, recorder(), {"a", "b"}, {1.0, 2.0},
                                                    c.tolerance, c.maxRounds);
    EXPECT_EQ(capture.release(), "Nelder-Mead Simplex Optimization...\n" + c.output);
    const std::vector<ProgressRecord> records = readProgressRecords();
    ASSERT_EQ(records.size(), installed.size());
    for (size_t k = 0; k < records.size(); ++k) EXPECT_EQ(records[k].eval, c.levels[k]);
    if (installed.empty())
      EXPECT_EQ(result, (std::vector<double>{1.0, 2.0}));
    else
      EXPECT_EQ(result, installed.back());
  }
}

// A round that ends higher than the round before stops the phase; it is
// printed and recorded, but the previous round's point is installed again.
TEST_F(SimplexPhaseTest, WorseRoundIsRecordedButPreviousPointInstalled) {
  const std::vector<double> levels = {3.0, 2.0, 2.5, 1.0};
  auto f = [&](const double* x, int) {
    // Level per round plus a small bowl whose centre moves from round to
    // round, so each round moves the point.
    const size_t round = std::min(installed.size(), levels.size() - 1);
    const double centre = 1.5 + static_cast<double>(round);
    return levels[round] + 1e-3 * ((x[0] - centre) * (x[0] - centre) + (x[1] - 2.5) * (x[1] - 2.5));
  };
  StdoutCapture capture;
  const std::vector<double> result = simplexPhase(f, recorder(), {"a", "b"}, {1.0, 2.0}, 1e-7, 100);
  const std::string output = capture.release();

  const std::vector<ProgressRecord> records = readProgressRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].iteration, 2);
  EXPECT_GT(records[2].eval, records[1].eval);
  EXPECT_EQ(output.substr(output.rfind('[')), "[" + format("%0.6g", records[2].eval) + "]\n");

  // Rounds 0, 1, 2, then round 1's point once more.
  ASSERT_EQ(installed.size(), 4u);
  EXPECT_NE(installed[2], installed[1]);
  EXPECT_EQ(installed[3], installed[1]);
  EXPECT_EQ(result, installed[1]);
}

TEST_F(SimplexPhaseTest, RefusedInputKeepsValuesAndWritesNothing) {
  struct Case {
    std::vector<double> start;
    double tolerance;
    const char* message;
  };
  const Case cases[] = {
      {{}, 1e-7, "[Error]: Nelder-Mead simplex refused its input (tolerance 1e-07, 0 parameters); values kept.\n"},
      {{1.0, 2.0}, 0.0, "[Error]: Nelder-Mead simplex refused its input (tolerance 0, 2 parameters); values kept.\n"},
      {{1.0}, -1e-7, "[Error]: Nelder-Mead simplex refused its input (tolerance -1e-07, 1 parameters); values kept.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    installed.clear();
    int calls = 0;
    StdoutCapture capture;
    const std::vector<double> result = simplexPhase(
        [&](const double*, int) {
          ++calls;
          return 0.0;
        },
        recorder(), {"a", "b"}, c.start, c.tolerance, 100);
    EXPECT_EQ(capture.release(), std::string("Nelder-Mead Simplex Optimization...\n") + c.message);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(result, c.start);
    EXPECT_FALSE(fileExists(kOSCalibrationProgress::fileName));
  }
}

}  // namespace
