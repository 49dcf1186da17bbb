// The LSODA integrator on reference problems: values and counts against R
// deSolve's lsoda (the published Fortran, numbers from
// tests/reference/lsoda_deSolve.R, committed in lsoda_deSolve.txt), values
// against closed forms, the automatic method switch, the step limit, the
// output modes of the driver and NaN handling.
#include "numerics/kOSLSODAIntegrator.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- problems

void decay(void*, double, const double* y, double* ydot) {
  ydot[0] = -y[0];
  ydot[1] = y[0];  // the integral of y[0]
}

void oscillator(void*, double, const double* y, double* ydot) {
  ydot[0] = y[1];
  ydot[1] = -y[0];
}

// Eigenvalues -1 and -1000.
void stiffPair(void*, double, const double* y, double* ydot) {
  ydot[0] = 998.0 * y[0] + 1998.0 * y[1];
  ydot[1] = -999.0 * y[0] - 1999.0 * y[1];
}

void robertson(void*, double, const double* y, double* ydot) {
  const double d1 = -0.04 * y[0] + 1e4 * y[1] * y[2];
  const double d3 = 3e7 * y[1] * y[1];
  ydot[0] = d1;
  ydot[1] = -d1 - d3;
  ydot[2] = d3;
}

// Stiff while the rate is large, nonstiff once it has decayed.
void fadingRate(void*, double t, const double* y, double* ydot) {
  ydot[0] = -1e4 * std::exp(-8.0 * t) * (y[0] - std::cos(t)) - std::sin(t);
}

const std::map<std::string, kOSDerivativeFunction> kProblems = {
    {"decay", decay},         {"oscillator", oscillator}, {"stiffpair", stiffPair},
    {"robertson", robertson}, {"fadingrate", fadingRate},
};

struct Reference {
  std::string name;
  int neq = 0;
  double t0 = 0, t1 = 0, accuracy = 0;
  std::vector<double> y0, y;  // 1-based: element 0 unused
  int nst = 0, nfe = 0, nje = 0, mused = 0;
  double tsw = 0;
};

std::vector<Reference> loadReferences() {
  std::vector<Reference> refs;
  std::ifstream in(LR_SOURCE_DIR "/tests/reference/lsoda_deSolve.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reference r;
    fields >> r.name >> r.neq >> r.t0 >> r.t1 >> r.accuracy;
    r.y0.assign(r.neq + 1, 0.0);
    r.y.assign(r.neq + 1, 0.0);
    for (int i = 1; i <= r.neq; i++) fields >> r.y0[i];
    for (int i = 1; i <= r.neq; i++) fields >> r.y[i];
    fields >> r.nst >> r.nfe >> r.nje >> r.mused >> r.tsw;
    if (fields) refs.push_back(r);
  }
  return refs;
}

// The integrator as the model stepping uses it, on a callback.
struct Integration {
  kOSLSODAIntegrator lsoda{};
  std::vector<double> y;
  int istate = 0;

  Integration(kOSDerivativeFunction function, std::vector<double> start, double t0, double t1,
      double accuracy, void* context = nullptr)
      : y(std::move(start)) {
    lsoda.setDerivativeFunction(function, context);
    istate = lsoda.integrate(static_cast<int>(y.size()) - 1, y.data(), t0, t1, accuracy);
  }
};

// Non-stiff problems take the same steps as the Fortran: their values agree to
// roundoff; this bound is the one the integration must meet.
double closeTo(double ref, double accuracy) { return 1e-9 * std::max(std::fabs(ref), accuracy); }

}  // namespace

TEST(LSODAReference, AllProblemsOfTheReferenceFileAreLoaded) {
  const std::vector<Reference> refs = loadReferences();
  ASSERT_EQ(refs.size(), kProblems.size());
  for (const Reference& r : refs) EXPECT_EQ(kProblems.count(r.name), 1u) << r.name;
}

// The stiff problems (BDF steps with a difference-quotient Jacobian that this
// integrator factors in transposed form) agree with deSolve within the
// accuracy; so far they also take the same steps.
TEST(LSODAReference, MatchesDeSolveValuesAndCounts) {
  for (const Reference& r : loadReferences()) {
    SCOPED_TRACE(r.name);
    Integration run(kProblems.at(r.name), r.y0, r.t0, r.t1, r.accuracy);
    ASSERT_EQ(run.istate, 2);
    const bool stiff = r.nje > 0;
    for (int i = 1; i <= r.neq; i++) {
      const double bound = stiff ? r.accuracy : closeTo(r.y[i], r.accuracy);
      EXPECT_NEAR(run.y[i], r.y[i], bound) << "component " << i;
    }
    EXPECT_EQ(run.lsoda.nst, r.nst);
    EXPECT_EQ(run.lsoda.nfe, r.nfe);
    EXPECT_EQ(run.lsoda.nje, r.nje);
    EXPECT_EQ(run.lsoda.mused, r.mused);
    EXPECT_NEAR(run.lsoda.tsw, r.tsw, 1e-6 * std::max(1.0, r.tsw));
  }
}

TEST(LSODAReference, ExponentialDecayWithItsIntegral) {
  // The figures that the published LSODA gives for this step.
  Integration run(decay, {0.0, 100.0, 0.0}, 0.0, 1.0, 1e-9);
  EXPECT_EQ(run.istate, 2);
  EXPECT_NEAR(run.y[1], 36.7879441167166, 1e-12);
  EXPECT_NEAR(run.y[2], 63.2120558832834, 1e-12);
  EXPECT_EQ(run.lsoda.nst, 46);
  EXPECT_EQ(run.lsoda.nfe, 95);
  EXPECT_EQ(run.lsoda.nje, 0);
}

TEST(LSODAReference, AgreesWithClosedForms) {
  struct Case {
    const char* name;
    kOSDerivativeFunction f;
    std::vector<double> y0;
    double t1, accuracy;
    std::vector<double> exact;
  };
  const double e1 = std::exp(-1.0), e2 = std::exp(-2.0), e2000 = std::exp(-2000.0);
  const std::vector<Case> cases = {
      {"decay", decay, {0, 100, 0}, 1.0, 1e-9, {0, 100 * e1, 100 * (1 - e1)}},
      {"oscillator", oscillator, {0, 1, 0}, 10.0, 1e-8, {0, std::cos(10.0), -std::sin(10.0)}},
      {"stiff pair", stiffPair, {0, 1, 0}, 2.0, 1e-8, {0, 2 * e2 - e2000, -e2 + e2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Integration run(c.f, c.y0, 0.0, c.t1, c.accuracy);
    ASSERT_EQ(run.istate, 2);
    // Local error control at `accuracy` keeps the global error within a
    // modest multiple of it over these intervals.
    for (size_t i = 1; i < c.exact.size(); i++) EXPECT_NEAR(run.y[i], c.exact[i], 100 * c.accuracy);
  }
}

// ------------------------------------------------------------ method switch

TEST(LSODAMethodSwitch, StiffProblemsSwitchToBDFAndBack) {
  // Robertson and the stiff pair end on BDF; the fading rate switches to BDF
  // and back to Adams once the stiffness has gone.
  Integration pair(stiffPair, {0, 1, 0}, 0.0, 2.0, 1e-8);
  EXPECT_EQ(pair.lsoda.mused, 2);
  EXPECT_GT(pair.lsoda.tsw, 0.0);
  EXPECT_GT(pair.lsoda.nje, 0);

  Integration rob(robertson, {0, 1, 0, 0}, 0.0, 40.0, 1e-8);
  EXPECT_EQ(rob.lsoda.mused, 2);

  Integration fading(fadingRate, {0, 0}, 0.0, 3.0, 1e-9);
  EXPECT_EQ(fading.lsoda.mused, 1);
  EXPECT_GT(fading.lsoda.tsw, 0.5);
  EXPECT_GT(fading.lsoda.nje, 0);

  Integration smooth(oscillator, {0, 1, 0}, 0.0, 10.0, 1e-8);
  EXPECT_EQ(smooth.lsoda.mused, 1);
  EXPECT_EQ(smooth.lsoda.nje, 0);
}

namespace {
// Stiff from the start, with the smooth solution cos(t).
void stiffFromStart(void*, double t, const double* y, double* ydot) {
  ydot[0] = -1e4 * (y[0] - std::cos(t)) - std::sin(t);
}
}  // namespace

TEST(LSODAMethodSwitch, FirstTestComesAtTheTwentyFirstStep) {
  // An integration of 20 steps stays with Adams, whatever the stiffness.
  Integration shortRun(stiffPair, {0, 1, 0}, 0.0, 0.004, 1e-4);
  ASSERT_EQ(shortRun.istate, 2);
  EXPECT_EQ(shortRun.lsoda.nst, 20);
  EXPECT_EQ(shortRun.lsoda.mused, 1);
  EXPECT_EQ(shortRun.lsoda.nje, 0);

  // A problem stiff from the start switches at the first test, reported
  // with switch reports on (ixpr 1).
  kOSLSODAIntegrator lsoda{};
  lsoda.setDerivativeFunction(stiffFromStart, nullptr);
  double y[2] = {0, 1}, rtol[2] = {0, 0}, atol[2] = {0, 1e-6};
  double t = 0;
  int istate = 1;
  StdoutCapture capture;
  lsoda.lsoda(1, y, &t, 1.0, 2, rtol, atol, 1, &istate, 1, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const std::string out = capture.release();
  EXPECT_EQ(istate, 2);
  EXPECT_NEAR(y[1], std::cos(1.0), 1e-5);
  const std::string head = "lsoda -- a switch to the stiff method has occurred\n         at t = ";
  ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
  const std::string tail = ", step nst = 21\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  EXPECT_NE(out.find(", tentative step size h = "), std::string::npos);
}

// ------------------------------------------------------------ step limit

TEST(LSODAStepLimit, LongIntervalFailsSilentlyAtTheLastTimeReached) {
  StdoutCapture capture;
  Integration run(oscillator, {0, 1, 0}, 0.0, 1000.0, 1e-10);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(run.istate, -1);
  EXPECT_EQ(run.lsoda.nst, 500);
  const double tn = run.lsoda.tn;
  EXPECT_GT(tn, 0.0);
  EXPECT_LT(tn, 1000.0);
  // y holds the accepted solution at tn.
  EXPECT_NEAR(run.y[1], std::cos(tn), 1e-7);
  EXPECT_NEAR(run.y[2], -std::sin(tn), 1e-7);
}

// ------------------------------------------------------------ output modes

namespace {
struct DriverRun {
  kOSLSODAIntegrator lsoda{};
  double y[3] = {0, 1, 0};
  double rtol[2] = {0, 0};
  double atol[3] = {0, 1e-9, 1e-9};
  double t = 0;
  int istate = 1;

  void run(double tout, int itask, double tcrit) {
    lsoda.setDerivativeFunction(oscillator, nullptr);
    lsoda.lsoda(2, y, &t, tout, 2, rtol, atol, itask, &istate, 0, 2, 0, 0, 0, 0, 0, 0, 0, tcrit,
                0, 0, 0);
  }
};
}  // namespace

TEST(LSODADriver, OutputModes) {
  // itask 1: exactly at tout by interpolation, after overshooting it.
  DriverRun one;
  one.run(1.0, 1, 0.0);
  EXPECT_EQ(one.istate, 2);
  EXPECT_EQ(one.t, 1.0);
  EXPECT_GT(one.lsoda.tn, 1.0);
  EXPECT_NEAR(one.y[1], std::cos(1.0), 1e-7);

  // itask 2: one step.
  DriverRun two;
  two.run(1.0, 2, 0.0);
  EXPECT_EQ(two.istate, 2);
  EXPECT_EQ(two.lsoda.nst, 1);
  EXPECT_EQ(two.t, two.lsoda.tn);
  EXPECT_GT(two.t, 0.0);
  EXPECT_NEAR(two.y[1], std::cos(two.t), 1e-8);

  // itask 3: the first internal point at or past tout.
  DriverRun three;
  three.run(1.0, 3, 0.0);
  EXPECT_EQ(three.istate, 2);
  EXPECT_GE(three.t, 1.0);
  EXPECT_EQ(three.t, three.lsoda.tn);
  EXPECT_NEAR(three.y[1], std::cos(three.t), 1e-7);

  // itask 4: at tout without stepping past tcrit.
  DriverRun four;
  four.run(1.0, 4, 1.0);
  EXPECT_EQ(four.istate, 2);
  EXPECT_EQ(four.t, 1.0);
  EXPECT_LE(four.lsoda.tn, 1.0 + 1e-12);
  EXPECT_NEAR(four.y[1], std::cos(1.0), 1e-7);

  // itask 5: one step that does not pass tcrit.
  DriverRun five;
  five.run(1e-4, 5, 1e-4);
  EXPECT_EQ(five.istate, 2);
  EXPECT_EQ(five.lsoda.nst, 1);
  EXPECT_GT(five.t, 0.0);
  EXPECT_LE(five.t, 1e-4);
}

// ------------------------------------------------------------ NaN handling

namespace {
void nanFromStart(void*, double, const double*, double* ydot) {
  ydot[0] = std::numeric_limits<double>::quiet_NaN();
  ydot[1] = 1.0;
}

void nanAfterHalf(void*, double t, const double* y, double* ydot) {
  oscillator(nullptr, t, y, ydot);
  if (t > 0.5) ydot[1] = std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

TEST(LSODANaN, NaNDerivativeFailsAfterTenCorrectorFailures) {
  StdoutCapture capture;
  Integration run(nanFromStart, {0, 1, 1}, 0.0, 1.0, 1e-6);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(run.istate, -5);
  EXPECT_EQ(run.lsoda.nst, 0);
  // The first derivative, then ten predictions with three corrector
  // iterations each.
  EXPECT_EQ(run.lsoda.nfe, 31);
  EXPECT_EQ(run.lsoda.tn, 0.0);
}

TEST(LSODANaN, NaNLaterInTheStepKeepsTheLastGoodSolution) {
  // No step into the NaN region is ever accepted: the steps shrink towards
  // t = 0.5 until the step limit ends the call.
  Integration run(nanAfterHalf, {0, 1, 0}, 0.0, 1.0, 1e-8);
  EXPECT_LT(run.istate, 0);
  const double tn = run.lsoda.tn;
  EXPECT_LE(tn, 0.5);
  EXPECT_GT(tn, 0.49);
  EXPECT_LE(run.lsoda.nst, 500);
  EXPECT_NEAR(run.y[1], std::cos(tn), 1e-6);
  EXPECT_NEAR(run.y[2], -std::sin(tn), 1e-6);
}

TEST(LSODANaN, NormsPropagateNaN) {
  kOSLSODAIntegrator lsoda{};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double w[4] = {0, 1, 1, 1};
  // NaN anywhere, first, middle or last.
  for (int at = 1; at <= 3; at++) {
    double v[4] = {0, 5, 7, 2};
    v[at] = nan;
    EXPECT_TRUE(std::isnan(lsoda.vmnorm(3, v, w))) << at;
  }
  double v[4] = {0, -5, 7, 2};
  EXPECT_EQ(lsoda.vmnorm(3, v, w), 7.0);
  EXPECT_EQ(lsoda.vmnorm(0, v, w), 0.0);

  double r1[3] = {0, 1, -2}, r2[3] = {0, nan, 1};
  double* a[3] = {nullptr, r1, r2};
  double w2[3] = {0, 1, 2};
  EXPECT_TRUE(std::isnan(lsoda.fnorm(2, a, w2)));
  r2[1] = 4;
  // Rows: 1·(1/1 + 2/2) = 2 and 2·(4/1 + 1/2) = 9.
  EXPECT_DOUBLE_EQ(lsoda.fnorm(2, a, w2), 9.0);
}

// The weighted max norm for every length, odd and even, with the largest term
// and a NaN in every position; terms beyond the length are never read.
TEST(LSODANaN, MaxNormOfEveryLengthAndPosition) {
  kOSLSODAIntegrator lsoda{};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int n = 1; n <= 9; n++) {
    for (int at = 1; at <= n; at++) {
      double v[11], w[11];
      for (int i = 0; i <= 10; i++) v[i] = w[i] = 1000.0;
      for (int i = 1; i <= n; i++) {
        v[i] = (i % 2 == 0 ? -1.0 : 1.0) * (0.5 + 0.01 * i);
        w[i] = 2.0;
      }
      v[at] = -3.0;
      EXPECT_EQ(lsoda.vmnorm(n, v, w), 6.0) << n << " " << at;
      v[at] = nan;
      EXPECT_TRUE(std::isnan(lsoda.vmnorm(n, v, w))) << n << " " << at;
      v[at] = 0.0;
      const double largest = 2.0 * (0.5 + 0.01 * (at == n ? n - 1 : n));
      if (n > 1) {
        EXPECT_EQ(lsoda.vmnorm(n, v, w), largest) << n << " " << at;
      }
    }
  }
}
