// The report of a simulation that did not solve, as the evaluator and the
// layout's own run print it.
#include "evaluation/failureReport.h"

#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FailureReport, ListsParametersFaultyModelsAndTheLocation) {
  kOSParameterManager store;
  store.initParam("a", "", 0.5);
  store.initParam("Kd", "sed2", 1e-7);
  LinearTestModel first, second;
  first.setModelId("lin1");
  second.setModelId("lin2");
  StdoutCapture capture;
  // A model that failed in several steps is listed once, in order of its
  // first failure.
  printFailureReport(0.01, &store, {&second, &first, &second, nullptr, &first}, 12, 3.25);
  EXPECT_EQ(capture.release(),
            "[Warning]: Numerical stability could not be achieved with the minimal stepsize of 1.000000e-02.\n"
            "a=0.5  Kd[sed2]=1e-07  \n"
            "*** Models causing this error ***\n"
            "\tlin2 (linear)\n"
            "\tlin1 (linear)\n"
            "*** Error location ***\n"
            "\trow: #12\n"
            "\tstarting time coordinate: 3.250000\n");
}

TEST(FailureReport, SaysWhatItDoesNotKnow) {
  StdoutCapture capture;
  printFailureReport(1.0 / 1440, nullptr, {}, -1, 0.0);
  EXPECT_EQ(capture.release(),
            "[Warning]: Numerical stability could not be achieved with the minimal stepsize of 6.944444e-04.\n"
            "\n"
            "Strange: Despite the error there are no faulty models reported.\n"
            "Strange: Despite the error there is no location reported.\n");
}

}  // namespace
