// Work arrays kept across integrations: an integrator that takes its arrays
// from a work space that earlier integrations used (of the same system, a
// larger one or a smaller one) must give bit for bit what a fresh integrator
// with arrays of its own gives, with the same step and evaluation counts.
#include "numerics/kOSLSODAIntegrator.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// y0' = -y0, y1' = y0: nonstiff, stays with the Adams methods.
void decay(void*, double, const double* y, double* ydot) {
  ydot[0] = -y[0];
  ydot[1] = y[0];
}

// Robertson's kinetics: switches to BDF, so the iteration matrix is built,
// factored and reused.
void robertson(void*, double, const double* y, double* ydot) {
  ydot[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
  ydot[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1];
  ydot[2] = 3e7 * y[1] * y[1];
}

// A chain of 40 compartments with rates from 1 to 400: larger than the
// systems that keep their vectors on the stack, and stiff.
const int kChain = 40;
void chain(void*, double, const double* y, double* ydot) {
  for (int i = 0; i < kChain; i++) {
    const double in = (i == 0) ? 0.0 : 10.0 * (i) * y[i - 1];
    ydot[i] = in - 10.0 * (i + 1) * y[i];
  }
}

struct System {
  const char* name;
  kOSDerivativeFunction function;
  std::vector<double> start;  // 0-based
  double accuracy;
};

struct Outcome {
  std::vector<double> y;  // 1-based, as integrate leaves it
  int istate, nst, nfe, nje;
};

// Integrates `steps` consecutive unit steps of a system, each with a fresh
// zero-filled integrator, taking the work arrays from `work` when given.
std::vector<Outcome> integrateSteps(const System& s, int steps, kOSLSODAWorkspace* work) {
  std::vector<Outcome> outcomes;
  std::vector<double> y(s.start.size() + 1, 0.0);
  std::copy(s.start.begin(), s.start.end(), y.begin() + 1);
  for (int k = 0; k < steps; k++) {
    kOSLSODAIntegrator lsoda;
    std::memset(static_cast<void*>(&lsoda), 0, sizeof lsoda);
    lsoda.setDerivativeFunction(s.function, nullptr);
    lsoda.useWorkspace(work);
    const int n = static_cast<int>(s.start.size());
    const int istate = lsoda.integrate(n, y.data(), k, k + 1.0, s.accuracy);
    outcomes.push_back({y, istate, lsoda.nst, lsoda.nfe, lsoda.nje});
  }
  return outcomes;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

TEST(LSODAWorkspace, ReusedArraysGiveTheFreshResultsBitForBit) {
  std::vector<double> chainStart(kChain, 0.0);
  chainStart[0] = 100.0;
  const std::vector<System> systems = {
      {"decay", decay, {1.0, 0.0}, 1e-8},
      {"chain of 40", chain, chainStart, 1e-6},
      {"decay after a larger system", decay, {1.0, 0.0}, 1e-8},
      {"robertson", robertson, {1.0, 0.0, 0.0}, 1e-9},
      {"chain again", chain, chainStart, 1e-6},
  };
  // One work space through every system in turn: it grows for the chain and
  // then serves the smaller systems with its larger arrays.
  kOSLSODAWorkspace shared{};
  for (const System& s : systems) {
    SCOPED_TRACE(s.name);
    const std::vector<Outcome> fresh = integrateSteps(s, 6, nullptr);
    const std::vector<Outcome> reused = integrateSteps(s, 6, &shared);
    ASSERT_EQ(fresh.size(), reused.size());
    for (size_t k = 0; k < fresh.size(); k++) {
      SCOPED_TRACE("step " + std::to_string(k));
      EXPECT_GE(fresh[k].istate, 1);
      EXPECT_EQ(reused[k].istate, fresh[k].istate);
      EXPECT_TRUE(sameBits(reused[k].y, fresh[k].y));
      EXPECT_EQ(reused[k].nst, fresh[k].nst);
      EXPECT_EQ(reused[k].nfe, fresh[k].nfe);
      EXPECT_EQ(reused[k].nje, fresh[k].nje);
    }
  }
  // The stiff systems did use the iteration matrix.
  EXPECT_GT(integrateSteps(systems[3], 1, &shared)[0].nje, 0);
  EXPECT_EQ(shared.n, kChain);
  kOSLSODAIntegrator::release(shared);
  EXPECT_EQ(shared.yh, nullptr);
  EXPECT_EQ(shared.vectors, nullptr);
}

TEST(LSODAWorkspace, ReturnsLeaveTheArraysWithTheWorkSpace) {
  // A failing integration (an error weight of zero) and a refused one
  // (negative tolerance) let go of the arrays as a successful one does: the
  // integrator holds none afterwards, the work space keeps them, and the
  // next integration from it is as a fresh one.
  kOSLSODAWorkspace work{};
  struct Case {
    const char* what;
    double accuracy;
    int istate;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"success", 1e-6, 2, ""},
      {"zero error weight", 0.0, -6, "lsoda -- ewt[1] = 0 <= 0.\n"},
      {"negative tolerance", -1.0, -3, "lsoda -- atol = -1 is less than 0.\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kOSLSODAIntegrator lsoda{};
    lsoda.setDerivativeFunction(decay, nullptr);
    lsoda.useWorkspace(&work);
    double y[3] = {0, 1.0, 0.0};
    StdoutCapture capture;
    EXPECT_EQ(lsoda.integrate(2, y, 0.0, 1.0, c.accuracy), c.istate);
    EXPECT_EQ(capture.release(), c.message);
    EXPECT_EQ(lsoda.yh, nullptr);
    EXPECT_EQ(lsoda.wm, nullptr);
    EXPECT_EQ(lsoda.ipvt, nullptr);
    EXPECT_NE(work.yh, nullptr);
  }
  const System s = {"decay", decay, {1.0, 0.0}, 1e-8};
  const Outcome fresh = integrateSteps(s, 1, nullptr)[0];
  const Outcome reused = integrateSteps(s, 1, &work)[0];
  EXPECT_TRUE(sameBits(reused.y, fresh.y));
  EXPECT_EQ(reused.nfe, fresh.nfe);
  kOSLSODAIntegrator::release(work);
}
