// The solver driving integrated models over a data table, row by row, the way
// a simulation run does: the closed forms of the shared test models show what
// each model received at each step.
#include "data/kOSDataTable.h"
#include "engine/kOSSolver.h"
#include "kernel/kOSInitialValues.h"
#include "support/TempDirTest.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Constant derivatives integrate exactly; the decay model's closed form is
// met to well within this once the accuracy is tightened.
const double kTolerance = 1e-7;

class SolverRun : public TempDirTest {
protected:
  std::unique_ptr<kOSDataTable> table(const std::string& text) {
    writeFile("table.txt", text);
    std::unique_ptr<kOSDataTable> made(new kOSDataTable("table.txt"));
    made->setTField("t");
    return made;
  }

  // One run over every row: the first step gets the initial values. Returns
  // whether every step succeeded.
  static bool run(kOSDataTable& data, kOSSolver& solver, kOSInitialValues* initialValues) {
    bool solved = true;
    data.rewind();
    double previous = *data.timePort();
    kOSInitialValues* first = initialValues;
    while (data.stepRow() >= 0) {
      solved = solver.solve1Step(previous, *data.timePort(), first) && solved;
      first = nullptr;
      previous = *data.timePort();
    }
    return solved;
  }

  static void expectColumn(kOSDataTable& data, const std::string& name,
                           const std::vector<double>& expected) {
    const std::vector<double>& values = *data.vectorForColumn(name);
    ASSERT_EQ(values.size(), expected.size()) << name;
    for (size_t row = 0; row < expected.size(); ++row) {
      EXPECT_NEAR(values[row], expected[row], kTolerance) << name << " row " << row;
    }
  }
};

TEST_F(SolverRun, DataAndAnUpstreamModelFeedOneInputTogether) {
  auto data = table("t x r\n0 5 0\n1 5 0\n2 5 0\n4 5 0\n");
  LinearTestModel upstream;  // holds y = 3 (a = 0)
  upstream.setModelId("U");
  upstream.a = 0.0;
  InputTestModel downstream;  // y' = in = 5 + 3
  downstream.setModelId("R");
  kOSLink fromData, fromModel, out;
  fromData.establish(data->portForColumn("x"), &downstream, "in");
  fromModel.establish(&upstream, "y", &downstream, "in");
  out.establish(&downstream, "y", data->portForColumn("r"));
  kOSSolver solver({fromData, fromModel}, {out});
  ASSERT_TRUE(solver.valid());

  kOSInitialValues initial;
  initial.setValueForVariable(3.0, "y", "U");
  ASSERT_TRUE(run(*data, solver, &initial));
  expectColumn(*data, "r", {0.0, 8.0, 16.0, 32.0});
}

TEST_F(SolverRun, AChainPassesEachOutputOnWithinTheSameStep) {
  // A integrates x = 1, so A.y = t at the end of each step; B is stepped after
  // A and integrates A's end value over the step: B.y(k) = 1 + 2 + ... + k.
  auto data = table("t x a b\n0 1 0 0\n1 1 0 0\n2 1 0 0\n3 1 0 0\n4 1 0 0\n");
  InputTestModel a, b;
  a.setModelId("A");
  b.setModelId("B");
  kOSLink dataToA, aToB, bOut, aOut;
  aToB.establish(&a, "y", &b, "in");  // listed first: the order must not follow the lists
  dataToA.establish(data->portForColumn("x"), &a, "in");
  bOut.establish(&b, "y", data->portForColumn("b"));
  aOut.establish(&a, "y", data->portForColumn("a"));
  kOSSolver solver({aToB, dataToA}, {bOut, aOut});
  ASSERT_TRUE(solver.valid());

  kOSInitialValues initial;
  ASSERT_TRUE(run(*data, solver, &initial));
  expectColumn(*data, "a", {0, 1, 2, 3, 4});
  expectColumn(*data, "b", {0, 1, 3, 6, 10});

  // A second run starts again from the initial values.
  ASSERT_TRUE(run(*data, solver, &initial));
  expectColumn(*data, "b", {0, 1, 3, 6, 10});
}

TEST_F(SolverRun, AStepAveragedOutputFillsItsColumnWithTheMeanRateOfEachStep) {
  auto data = table("t c loss\n0 0 0\n1 0 0\n3 0 0\n");
  DecayTestModel decay;
  decay.setModelId("D");
  kOSLink c, loss;
  c.establish(&decay, "c", data->portForColumn("c"));
  loss.establish(&decay, "loss", data->portForColumn("loss"));
  kOSSolver solver({}, {c, loss});
  solver.setAccuracy(1e-10);
  kOSInitialValues initial;
  initial.setDefaultValueForVariable(1.0, "c");
  initial.setDefaultValueForVariable(50.0, "loss");  // no effect on a step-averaged state
  ASSERT_TRUE(run(*data, solver, &initial));
  const double e1 = std::exp(-1.0), e3 = std::exp(-3.0);
  expectColumn(*data, "c", {0.0, e1, e3});
  expectColumn(*data, "loss", {0.0, 1.0 - e1, (e1 - e3) / 2.0});
}

TEST_F(SolverRun, FailedModelsAreCollectedPerRun) {
  auto data = table("t r\n0 0\n1 0\n2 0\n");
  LinearTestModel broken;  // a < 0 fails the parameter check
  broken.setModelId("L");
  broken.a = -1.0;
  InputTestModel downstream;
  downstream.setModelId("R");
  kOSLink link, out;
  link.establish(&broken, "y", &downstream, "in");
  out.establish(&downstream, "y", data->portForColumn("r"));
  kOSSolver solver({link}, {out});
  kOSInitialValues initial;
  initial.setValueForVariable(2.0, "y", "L");  // never applied: the check fails first

  EXPECT_FALSE(run(*data, solver, &initial));
  EXPECT_EQ(solver.modelsThatDidNotSolve(), (std::vector<kOSModel*>{&broken, &broken}));
  expectColumn(*data, "r", {0.0, 0.0, 0.0});  // the downstream model still stepped, on 0

  broken.a = 1.0;
  EXPECT_TRUE(run(*data, solver, &initial));
  EXPECT_TRUE(solver.modelsThatDidNotSolve().empty());
  // L: 2, 3, 4 at the ends of its steps; R integrates them: 3, then 3 + 4.
  expectColumn(*data, "r", {0.0, 3.0, 7.0});
}

TEST_F(SolverRun, ASavedStateContinuesARunFromTheMiddle) {
  auto data = table("t b\n0 0\n1 0\n2 0\n3 0\n");
  LinearTestModel a;
  a.setModelId("A");
  InputTestModel b;
  b.setModelId("B");
  kOSLink link, out;
  link.establish(&a, "y", &b, "in");
  out.establish(&b, "y", data->portForColumn("b"));
  kOSSolver solver({link}, {out});
  kOSInitialValues initial;
  ASSERT_TRUE(run(*data, solver, &initial));
  expectColumn(*data, "b", {0, 1, 3, 6});

  // Save after row 1, then continue from there in a partial run.
  data->rewind();
  data->stepRow();
  ASSERT_TRUE(solver.solve1Step(0.0, 1.0, &initial));
  const kOSSolver::ModelState saved = solver.modelState();
  EXPECT_EQ(saved.at("A").at("y"), 1.0);
  EXPECT_EQ(saved.at("B").at("y"), 1.0);
  a.y = b.y = 100.0;
  solver.setModelState(saved);
  double previous = *data->timePort();
  while (data->stepRow() >= 0) {
    ASSERT_TRUE(solver.solve1Step(previous, *data->timePort(), nullptr));
    previous = *data->timePort();
  }
  expectColumn(*data, "b", {0, 1, 3, 6});
}

}  // namespace
