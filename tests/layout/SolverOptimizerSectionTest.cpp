// The solver and optimizer sections: integration settings of the solver and
// the optimiser settings of the evaluator.
#include <gtest/gtest.h>

#include <string>

#include "LayoutTestFixture.h"
#include "engine/kOSSolver.h"
#include "evaluation/kOSEvaluator.h"

namespace {

// Lines 2 and 3: an evaluable layout, so the optimizer can be configured.
const char kEvaluable[] =
    "  <data src=\"data.txt\" timecol=\"t\"/><parameters/>\n"
    "  <evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/></evaluation>\n";

// The three %d slots are filled in the order size, rounds, idle, so swarmLine(30, 100, 10) gives
// "(size: 30, rounds: 100, idlelimit: 10)".
const char kSwarmLine[] =
    "[optimizer]: Particle Swarm optimization is active (size: %d, rounds: %d, idlelimit: %d)\n";

std::string swarmLine(int size, int rounds, int idle) {
  char line[200];
  snprintf(line, sizeof line, kSwarmLine, size, rounds, idle);
  return line;
}

// The tolerance is passed as text because the expected line shows the number as the layout prints
// it, for example 1e-5 as "1e-05" and 1e-7 as "1e-07" in the cases below.
std::string simplexLine(int rounds, const char* tolerance) {
  return "[optimizer]: Nelder-Mead Simplex optimization is active (max. rounds: " +
         std::to_string(rounds) + ", tolerance: " + tolerance + ")\n";
}

// Every test starts from a data.txt with the time column t and the columns sim and obs, which are
// the columns that the comparison in kEvaluable names.
class SolverOptimizerSectionTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    writeFile("data.txt", "t sim obs\n0 1 1\n1 2 2\n");
  }

  // Loads the evaluable layout with the given optimizer elements (from line 4).
  void loadOptimizer(const std::string& elements) {
    // The cases below read the evaluator's fields directly, so the evaluable layout must have
    // produced an evaluator.
    loadBody(kEvaluable + elements);
    ASSERT_NE(layout->evaluator(), nullptr);
  }
};

}  // namespace

TEST_F(SolverOptimizerSectionTest, LastSolverSettingWins) {
  loadBody(
      "  <solver accuracy=\"1e-6\"/>\n"
      "  <solver minsteplength=\"abc\"/>\n"
      "  <solver accuracy=\"1e-9\" minsteplength=\"0.5\"/>\n");
  EXPECT_EQ(output, "[Warning]: layout.xml:4 [accuracy] was already set for <solver>, now overriding.\n");
  EXPECT_EQ(layout->solver->accuracyValue(), 1e-9);
  EXPECT_EQ(layout->solver->minStepLength(), 0.5);

  // Without solver elements the solver keeps its own defaults.
  loadBody("");
  // Loading an empty body resets the solver, so nothing from the earlier load is left.
  EXPECT_EQ(layout->solver->accuracyValue(), 0.001);
  EXPECT_EQ(layout->solver->minStepLength(), 1.0 / 1440);
}

TEST_F(SolverOptimizerSectionTest, RefusedSolverValueStillCountsAsGiven) {
  loadBody(
      "  <solver accuracy=\"0\" minsteplength=\"-1\"/>\n"
      "  <solver accuracy=\"1e-4\" minsteplength=\"0.01\"/>\n");
  EXPECT_EQ(output,
            "[Warning]: Invalid accuracy value (0.000000) for solver.\n"
            "[Warning]: Invalid minimal step length value (-1.000000) for solver.\n"
            "[Warning]: layout.xml:3 [accuracy] was already set for <solver>, now overriding.\n"
            "[Warning]: layout.xml:3 [minsteplength] was already set for <solver>, now overriding.\n");
  EXPECT_EQ(layout->solver->accuracyValue(), 1e-4);
  EXPECT_EQ(layout->solver->minStepLength(), 0.01);
}

TEST_F(SolverOptimizerSectionTest, OptimizerSettingsAndLines) {
  struct Case {
    const char* name;
    const char* elements;
    std::string output;
    bool swarmActive;
    int size, rounds, idle;
    bool simplexActive;
    int simplexRounds;
    double tolerance;
  };
  // Defaults: the swarm is off with size 20, 100 rounds and 10 idle rounds; the simplex is on with
  // 100 rounds and tolerance 1e-7. Of the switch values, "TRUE", "True" and "1" turn a method on
  // and "0" turns it off. "yes" leaves the swarm off. A size "x" that is no number leaves 20.
  const Case cases[] = {
      {"defaults", "", "", false, 20, 100, 10, true, 100, 1e-7},
      {"swarm switched on", "<optimizer><particle-swarm active=\"TRUE\" size=\"30\"/></optimizer>\n",
       swarmLine(30, 100, 10), true, 30, 100, 10, true, 100, 1e-7},
      {"swarm switch yes is off", "<optimizer><particle-swarm active=\"yes\" maxnumrounds=\"7\"/></optimizer>\n",
       "", false, 20, 7, 10, true, 100, 1e-7},
      {"swarm without switch prints nothing",
       "<optimizer><particle-swarm idlerounds=\"3\" size=\"x\"/></optimizer>\n", "", false, 20, 100, 3,
       true, 100, 1e-7},
      {"simplex on by default", "<optimizer><nelder-mead tolerance=\"1e-5\"/></optimizer>\n",
       simplexLine(100, "1e-05"), false, 20, 100, 10, true, 100, 1e-5},
      {"simplex switched off", "<optimizer><nelder-mead active=\"0\" maxnumrounds=\"5\"/></optimizer>\n",
       "", false, 20, 100, 10, false, 5, 1e-7},
      {"rounds are handed on unchecked",
       "<optimizer><particle-swarm active=\"1\" maxnumrounds=\"-5\" idlerounds=\"0\"/>"
       "<nelder-mead maxnumrounds=\"-2\"/></optimizer>\n",
       swarmLine(20, -5, 0) + simplexLine(-2, "1e-07"), true, 20, -5, 0, true, -2, 1e-7},
      {"both elements in one, only the first child of a name counts",
       "<optimizer><nelder-mead active=\"True\" maxnumrounds=\"50\"/><particle-swarm active=\"1\"/>"
       "<nelder-mead maxnumrounds=\"60\"/></optimizer>\n",
       swarmLine(20, 100, 10) + simplexLine(50, "1e-07"), true, 20, 100, 10, true, 50, 1e-7},
      {"later elements override, each prints",
       "<optimizer><particle-swarm active=\"1\" size=\"5\"/></optimizer>\n"
       "<optimizer><particle-swarm size=\"8\"/><nelder-mead tolerance=\"0.001\"/></optimizer>\n",
       swarmLine(5, 100, 10) + simplexLine(100, "0.001"), true, 8, 100, 10, true, 100, 0.001},
  };
  // In the last case the swarm line shows size 5, the value in force at the first element, while
  // the evaluator ends with the 8 from the second element.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadOptimizer(c.elements);
    EXPECT_EQ(output, c.output);
    const kOSEvaluator* evaluator = layout->evaluator();
    EXPECT_EQ(evaluator->particleSwarmActive, c.swarmActive);
    EXPECT_EQ(evaluator->particleSwarmSize, c.size);
    EXPECT_EQ(evaluator->particleSwarmMaxRounds, c.rounds);
    EXPECT_EQ(evaluator->particleSwarmIdleRounds, c.idle);
    EXPECT_EQ(evaluator->nelderMeadActive, c.simplexActive);
    EXPECT_EQ(evaluator->nelderMeadMaxRounds, c.simplexRounds);
    EXPECT_EQ(evaluator->nelderMeadTolerance, c.tolerance);
  }
}

// A refused value is dropped with a warning, and the printed line still follows because the method
// is active.
TEST_F(SolverOptimizerSectionTest, UnusableSwarmSizeAndToleranceAreRefused) {
  const std::string sizeWarning =
      "[Warning]: layout.xml:4 [size] of <particle-swarm> must be at least 1, ignored.\n";
  const std::string toleranceWarning =
      "[Warning]: layout.xml:4 [tolerance] of <nelder-mead> must be positive, ignored.\n";
  for (const char* size : {"0", "-3"}) {
    SCOPED_TRACE(size);
    loadOptimizer(std::string("<optimizer><particle-swarm active=\"1\" size=\"") + size +
                  "\"/></optimizer>\n");
    // The size in force (the default) stays and the line shows it.
    EXPECT_EQ(output, sizeWarning + swarmLine(20, 100, 10));
    EXPECT_EQ(layout->evaluator()->particleSwarmSize, 20);
  }
  // A nan tolerance is refused like zero and negative values. This holds whichever sign the text
  // gives it.
  for (const char* tolerance : {"0", "-1e-5", "nan", "-nan"}) {
    SCOPED_TRACE(tolerance);
    loadOptimizer(std::string("<optimizer><nelder-mead tolerance=\"") + tolerance +
                  "\"/></optimizer>\n");
    EXPECT_EQ(output, toleranceWarning + simplexLine(100, "1e-07"));
    EXPECT_EQ(layout->evaluator()->nelderMeadTolerance, 1e-7);
  }

  // An earlier element's value is the one that stays.
  loadOptimizer(
      "<optimizer><particle-swarm size=\"12\"/><nelder-mead active=\"0\" tolerance=\"1e-3\"/></optimizer>\n"
      "<optimizer><particle-swarm active=\"1\" size=\"0\"/><nelder-mead tolerance=\"0\"/></optimizer>\n");
  EXPECT_EQ(output,
            "[Warning]: layout.xml:5 [size] of <particle-swarm> must be at least 1, ignored.\n" +
                swarmLine(12, 100, 10) +
                "[Warning]: layout.xml:5 [tolerance] of <nelder-mead> must be positive, ignored.\n" +
                simplexLine(100, "0.001"));
  EXPECT_EQ(layout->evaluator()->particleSwarmSize, 12);
  EXPECT_EQ(layout->evaluator()->nelderMeadTolerance, 1e-3);
}

TEST_F(SolverOptimizerSectionTest, OptimizerWithoutEvaluatorConfiguresNothing) {
  // Validity 1: no comparisons, so no evaluator.
  loadBody(
      "  <data src=\"data.txt\" timecol=\"t\"/><parameters/>\n"
      "  <optimizer><particle-swarm active=\"1\"/></optimizer>\n"
      "  <optimizer><nelder-mead/></optimizer>\n");
  EXPECT_EQ(output, "[Error]: layout.xml:3 There is no optimizer to configure.\n");
  EXPECT_EQ(layout->validity(), 1);
  EXPECT_EQ(layout->evaluator(), nullptr);
}
