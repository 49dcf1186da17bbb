// The LSODA driver's input checks and messages, byte for byte, with the
// returned istate and what the call leaves in y and t.
#include "numerics/kOSLSODAIntegrator.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

void decay(void*, double, const double* y, double* ydot) {
  ydot[0] = -y[0];
  ydot[1] = y[0];
}

void stiffFromStart(void*, double t, const double* y, double* ydot) {
  ydot[0] = -1e4 * (y[0] - std::cos(t)) - std::sin(t);
}

void nanAfterHalf(void*, double t, const double* y, double* ydot) {
  ydot[0] = y[1];
  ydot[1] = t > 0.5 ? std::numeric_limits<double>::quiet_NaN() : -y[0];
}

// A constant rate so large that the squared weighted norm of the first
// derivative overflows, which leaves the initial step size at zero.
void hugeRate(void*, double, const double*, double* ydot) { ydot[0] = 1e200; }

// One call of the driver with every argument at hand; the defaults are a
// valid first call on y' = -y with its integral.
struct Call {
  kOSLSODAIntegrator lsoda{};
  kOSDerivativeFunction function = decay;
  int neq = 2;
  double y[3] = {0, 1, 0};
  double t = 0;
  double tout = 1;
  int itol = 2;
  double rtol[3] = {0, 0, 0};
  double atol[3] = {0, 1e-6, 1e-6};
  int itask = 1, istate = 1, iopt = 0, jt = 2;
  int ml = 0, mu = 0, ixpr = 0, mxstep = 0, mxhnil = 0, mxordn = 0, mxords = 0;
  double tcrit = 0, h0 = 0, hmax = 0, hmin = 0;

  std::string run() {
    lsoda.setDerivativeFunction(function, nullptr);
    StdoutCapture capture;
    lsoda.lsoda(neq, y, &t, tout, itol, rtol, atol, itask, &istate, iopt, jt, ml, mu, ixpr,
                mxstep, mxhnil, mxordn, mxords, tcrit, h0, hmax, hmin);
    return capture.release();
  }

  bool arraysReleased() const {
    return lsoda.yh == nullptr && lsoda.wm == nullptr && lsoda.ewt == nullptr &&
           lsoda.savf == nullptr && lsoda.acor == nullptr && lsoda.ipvt == nullptr;
  }
};

struct IllegalInput {
  const char* what;
  std::function<void(Call&)> set;
  const char* message;
};

}  // namespace

TEST(LSODADriverMessages, IllegalInputIsRefusedWithItsMessage) {
  const std::vector<IllegalInput> cases = {
      {"istate 0", [](Call& c) { c.istate = 0; }, "lsoda -- illegal istate = 0\n"},
      {"istate 4", [](Call& c) { c.istate = 4; }, "lsoda -- illegal istate = 4\n"},
      {"itask 0", [](Call& c) { c.itask = 0; }, "lsoda -- illegal itask = 0\n"},
      {"itask 6", [](Call& c) { c.itask = 6; }, "lsoda -- illegal itask = 6\n"},
      {"continuation without a first call", [](Call& c) { c.istate = 2; },
       "lsoda -- istate > 1 but lsoda not initialized\n"},
      {"changed inputs without a first call", [](Call& c) { c.istate = 3; },
       "lsoda -- istate > 1 but lsoda not initialized\n"},
      {"neq 0", [](Call& c) { c.neq = 0; }, "lsoda -- neq = 0 is less than 1\n"},
      {"itol 0", [](Call& c) { c.itol = 0; }, "lsoda -- itol = 0 illegal\n"},
      {"itol 5", [](Call& c) { c.itol = 5; }, "lsoda -- itol = 5 illegal\n"},
      {"iopt 2", [](Call& c) { c.iopt = 2; }, "lsoda -- iopt = 2 illegal\n"},
      {"jt 3", [](Call& c) { c.jt = 3; }, "lsoda -- jt = 3 illegal\n"},
      {"jt 6", [](Call& c) { c.jt = 6; }, "lsoda -- jt = 6 illegal\n"},
      {"ml not below neq", [](Call& c) { c.jt = 4; c.ml = 2; },
       "lsoda -- ml = 2 not between 1 and neq\n"},
      {"mu negative", [](Call& c) { c.jt = 5; c.mu = -1; },
       "lsoda -- mu = -1 not between 1 and neq\n"},
      {"ixpr 2", [](Call& c) { c.iopt = 1; c.ixpr = 2; }, "lsoda -- ixpr = 2 is illegal\n"},
      {"mxstep negative", [](Call& c) { c.iopt = 1; c.mxstep = -1; }, "lsoda -- mxstep < 0\n"},
      {"mxhnil negative", [](Call& c) { c.iopt = 1; c.mxhnil = -1; }, "lsoda -- mxhnil < 0\n"},
      {"mxordn negative", [](Call& c) { c.iopt = 1; c.mxordn = -1; },
       "lsoda -- mxordn = -1 is less than 0"},
      {"mxords negative", [](Call& c) { c.iopt = 1; c.mxords = -2; },
       "lsoda -- mxords = -2 is less than 0"},
      {"h0 against the direction", [](Call& c) { c.iopt = 1; c.h0 = -0.1; },
       "lsoda -- tout = 1 behind t = 0\n         integration direction is given by -0.1\n"},
      {"hmax negative", [](Call& c) { c.iopt = 1; c.hmax = -1; }, "lsoda -- hmax < 0.\n"},
      {"hmin negative", [](Call& c) { c.iopt = 1; c.hmin = -1; }, "lsoda -- hmin < 0.\n"},
      {"scalar rtol negative", [](Call& c) { c.itol = 1; c.rtol[1] = -1; },
       "lsoda -- rtol = -1 is less than 0.\n"},
      {"rtol of component 2 negative", [](Call& c) { c.itol = 3; c.rtol[2] = -0.5; },
       "lsoda -- rtol = -0.5 is less than 0.\n"},
      {"atol of component 2 negative", [](Call& c) { c.atol[2] = -1e-6; },
       "lsoda -- atol = -1e-06 is less than 0.\n"},
      {"tcrit behind tout", [](Call& c) { c.itask = 4; c.tcrit = 0.5; },
       "lsoda -- itask = 4 or 5 and tcrit behind tout\n"},
      {"tout too close to t", [](Call& c) { c.t = 1e12; c.tout = 1e12 + 1e-4; },
       "lsoda -- tout too close to t to start integration \n"},
      // The "too much accuracy" report stays silent.
      {"too much accuracy at the start", [](Call& c) { c.atol[1] = c.atol[2] = 1e-300; }, ""},
  };
  for (const IllegalInput& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    c.set(call);
    const double t = call.t;
    EXPECT_EQ(call.run(), c.message);
    EXPECT_EQ(call.istate, -3);
    EXPECT_EQ(call.t, t);
    EXPECT_EQ(call.y[1], 1.0);
    EXPECT_EQ(call.y[2], 0.0);
    EXPECT_TRUE(call.arraysReleased());
  }
}

TEST(LSODADriverMessages, ZeroErrorWeightEndsTheCall) {
  Call call;
  call.atol[1] = 0.0;
  EXPECT_EQ(call.run(), "lsoda -- ewt[1] = 0 <= 0.\n");
  EXPECT_EQ(call.istate, -6);
  EXPECT_EQ(call.t, 0.0);
  EXPECT_EQ(call.y[1], 1.0);
  EXPECT_TRUE(call.arraysReleased());
}

TEST(LSODADriverMessages, ContinuationAfterASuccessfulCallIsRefused) {
  // Every return releases the work arrays, so there is nothing to continue.
  Call call;
  EXPECT_EQ(call.run(), "");
  ASSERT_EQ(call.istate, 2);
  EXPECT_TRUE(call.arraysReleased());
  const double y1 = call.y[1];
  call.tout = 2.0;
  EXPECT_EQ(call.run(), "lsoda -- istate > 1 but lsoda not initialized\n");
  EXPECT_EQ(call.istate, -3);
  EXPECT_EQ(call.t, 1.0);
  EXPECT_EQ(call.y[1], y1);
}

TEST(LSODADriverMessages, RepeatedFirstCallsWithToutEqualToT) {
  Call call;
  call.tout = 0.0;
  for (int i = 1; i <= 4; i++) {
    EXPECT_EQ(call.run(), "") << i;
    EXPECT_EQ(call.istate, 1);
  }
  EXPECT_EQ(call.run(),
            "lsoda -- repeated calls with istate = 1 and tout = t"
            "         run aborted.. apparent infinite loop\n");
  EXPECT_EQ(call.istate, 1);
  EXPECT_EQ(call.y[1], 1.0);
}

TEST(LSODADriverMessages, SixthConsecutiveIllegalInputAborts) {
  Call call;
  call.itask = 0;
  for (int i = 1; i <= 5; i++) {
    call.istate = 1;
    EXPECT_EQ(call.run(), "lsoda -- illegal itask = 0\n") << i;
    EXPECT_EQ(call.istate, -3);
  }
  call.istate = 1;
  EXPECT_EQ(call.run(),
            "lsoda -- illegal itask = 0\n"
            "lsoda -- repeated occurrence of illegal input\n"
            "         run aborted.. apparent infinite loop\n");
  EXPECT_EQ(call.istate, 1);  // left untouched
}

TEST(LSODADriverMessages, AccuracyReportPrintsOnlyWhenWarningsAreOn) {
  Call call;
  call.atol[1] = call.atol[2] = 1e-300;
  call.lsoda.printWarnings = 1;
  // 200 times ETA times the largest |y|/atol.
  EXPECT_EQ(call.run(),
            "lsoda -- at start of problem, too much accuracy\n"
            "         requested for precision of machine,\n"
            "         suggested scaling factor = 4.44089e+286\n");
  EXPECT_EQ(call.istate, -3);
}

TEST(LSODADriverMessages, StepSizeUnderflowWarning) {
  // Near t = 0.5 the step sizes shrink until t + h = t. The warning is off by
  // default (its limit is -1) even with warnings on; with a limit of 2 it
  // prints twice and then says it will not be repeated.
  Call quiet;
  quiet.function = nanAfterHalf;
  quiet.y[1] = 1.0;
  quiet.atol[1] = quiet.atol[2] = 1e-8;
  quiet.lsoda.printWarnings = 1;
  EXPECT_EQ(quiet.run(), "");
  EXPECT_LT(quiet.istate, 0);

  Call loud;
  loud.function = nanAfterHalf;
  loud.atol[1] = loud.atol[2] = 1e-8;
  loud.lsoda.printWarnings = 1;
  loud.iopt = 1;
  loud.mxhnil = 2;
  const std::string out = loud.run();
  const std::string head = "lsoda -- warning..internal t = 0.5 and h = ";
  const std::string body =
      " are\n"
      "         such that in the machine, t + h = t on the next step\n"
      "         solver will continue anyway.\n";
  const std::string last =
      "lsoda -- above warning has been issued 2 times,\n"
      "         it will not be issued again for this problem\n";
  ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
  const size_t second = out.find(head, 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.find(head, second + 1), std::string::npos) << out;
  EXPECT_NE(out.find(body), std::string::npos);
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST(LSODADriverMessages, UserJacobianTypesReachTheMatrixRoutinesAsMessages) {
  // Only the internally generated full Jacobian is built; jt 1 passes the
  // checks and the stiff steps report that no matrix was made.
  Call call;
  call.function = stiffFromStart;
  call.neq = 1;
  call.jt = 1;
  const std::string out = call.run();
  ASSERT_EQ(out.compare(0, 39, "prja -- miter != 2\nsolsy -- miter != 2\n"), 0) << out;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(at, end - at);
    EXPECT_TRUE(line == "prja -- miter != 2" || line == "solsy -- miter != 2") << line;
    at = end + 1;
  }
}

TEST(LSODADriverMessages, InterpolationOutsideTheLastStep) {
  kOSLSODAIntegrator lsoda{};
  lsoda.nq = 2;
  lsoda.tn = 1.0;
  lsoda.hu = 0.1;
  lsoda.h = 0.1;
  double dky[2] = {0, 0};
  int iflag = 0;
  {
    StdoutCapture capture;
    lsoda.intdy(0.95, 3, dky, &iflag);
    EXPECT_EQ(capture.release(), "intdy -- k = 3 illegal");
    EXPECT_EQ(iflag, -1);
  }
  {
    StdoutCapture capture;
    lsoda.intdy(0.5, 0, dky, &iflag);
    EXPECT_EQ(capture.release(),
              "intdy -- t = 0.5 illegal"
              "         t not in interval tcur - hu to tcur\n");
    EXPECT_EQ(iflag, -2);
  }
}

TEST(LSODADriverMessages, StepThatNeverLeavesTheStartIsAFailure) {
  // A zero step size passes the test for having reached tout while t has
  // not moved: the interpolation at tout fails, and so does the call, instead
  // of returning the starting value as the value at tout.
  Call call;
  call.function = hugeRate;
  call.neq = 1;
  call.y[1] = 0.0;
  call.atol[1] = 1e-3;
  EXPECT_EQ(call.run(),
            "intdy -- t = 1 illegal"
            "         t not in interval tcur - hu to tcur\n"
            "lsoda -- trouble from intdy, itask = 1, tout = 1\n");
  EXPECT_EQ(call.istate, -3);
  EXPECT_TRUE(call.arraysReleased());
}
