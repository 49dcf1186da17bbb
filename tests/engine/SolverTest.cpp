// The solver: the network and its solving order, one step over the links and
// models, the settings, the failed-model list and the saved model state.
// The models here record their steps instead of integrating (NetworkTestModel).
#include "engine/kOSSolver.h"
#include "kernel/kOSInitialValues.h"
#include "NetworkTestModel.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only passed along by the solver; the test models never look into it.
kOSInitialValues initialValues;
// A fixed, non-null pointer that recorded steps can be compared against; a step that gets non-null
// initial values starts a new run, which empties the failed-model list.
kOSInitialValues* const kInitialValues = &initialValues;

// Models and data-table ports by name, and links between them written as text.
// An upper-case name is a model (its port "out" as source, "in" as
// destination), any other name a data port. A link is written
// "source->destination", optionally with ".in2" after a model destination,
// "*0.5" for a fixed proportion or "!size" for a keyed one.
class Network {
public:
  // One log shared by every model this network creates, so the recorded ids read in the order the
  // solver stepped the models.
  std::vector<NetworkTestModel::Call> log;

  // Created on first use and kept behind a unique_ptr, so every later call, every link and the
  // solver all refer to the same object at a fixed address until the Network goes.
  NetworkTestModel& model(const std::string& id) {
    auto& slot = models[id];
    if (!slot) slot.reset(new NetworkTestModel(id, &log));
    return *slot;
  }

  // Data ports work like models: created at 0.0 on first use, then the same double is returned
  // each time, so tests can preset a cell before building links and read it after a step.
  double& cell(const std::string& name) {
    auto& slot = cells[name];
    if (!slot) slot.reset(new double(0.0));
    return *slot;
  }

  // The suffixes are stripped from the end in a fixed order: "!key" first, then "*proportion",
  // then ".input" from the destination. So "y->A.in2*0.5" gives source "y", model "A", input "in2"
  // and proportion 0.5, and a link with both suffixes must put "*" before "!".
  kOSLink link(std::string text) {
    std::string key;
    // NaN marks that no fixed proportion was written, so setFixedProportion is skipped further
    // down.
    double proportion = kNaN;
    size_t mark = text.find('!');
    if (mark != std::string::npos) key = text.substr(mark + 1), text.erase(mark);
    mark = text.find('*');
    if (mark != std::string::npos) proportion = std::stod(text.substr(mark + 1)), text.erase(mark);
    const size_t arrow = text.find("->");
    const std::string source = text.substr(0, arrow);
    std::string destination = text.substr(arrow + 2), input = "in";
    mark = destination.find('.');
    if (mark != std::string::npos) input = destination.substr(mark + 1), destination.erase(mark);

    kOSLink made;
    // The upper-case test picks one of four establish overloads; a model source always sends its
    // "out" port.
    if (isModel(source) && isModel(destination)) {
      made.establish(&model(source), "out", &model(destination), input);
    } else if (isModel(destination)) {
      made.establish(&cell(source), &model(destination), input);
    } else if (isModel(source)) {
      made.establish(&model(source), "out", &cell(destination));
    } else {
      made.establish(&cell(source), &cell(destination));
    }
    if (!std::isnan(proportion)) made.setFixedProportion(proportion);
    if (!key.empty()) made.setKeyedProportion(key);
    return made;
  }

  // Links are split at whitespace, so a link text holds no blanks; an empty text gives an empty
  // list.
  std::vector<kOSLink> links(const std::string& text) {
    std::vector<kOSLink> result;
    std::istringstream words(text);
    for (std::string word; words >> word;) result.push_back(link(word));
    return result;
  }

  // A solver over the two lists, with what its construction printed.
  std::unique_ptr<kOSSolver> solver(const std::string& inputs, const std::string& outputs,
                                    std::string* printed = nullptr) {
    std::vector<kOSLink> in = links(inputs), out = links(outputs);
    // The capture covers only the constructor, so printed holds just what building the network
    // wrote.
    StdoutCapture capture;
    std::unique_ptr<kOSSolver> made(new kOSSolver(in, out));
    const std::string text = capture.release();
    if (printed != nullptr) *printed = text;
    return made;
  }

  // The ids of the models, blank-separated.
  static std::string ids(const std::vector<kOSModel*>& models) {
    std::string ids;
    // Joined with single blanks; an empty list gives "", which the order cases use for no models.
    for (kOSModel* m : models) ids += (ids.empty() ? "" : " ") + m->modelId();
    return ids;
  }
  // The ids of the models in solving order.
  static std::string order(const kOSSolver& solver) { return ids(solver.modelsInSolvingOrder()); }

  // The ids of the recorded steps, blank-separated.
  std::string stepped() const {
    std::string ids;
    for (const auto& call : log) ids += (ids.empty() ? "" : " ") + call.id;
    return ids;
  }

private:
  // Only the first character decides: "A" or "C12" is a model, "x" or an empty name is a data
  // port.
  static bool isModel(const std::string& name) { return !name.empty() && std::isupper(name[0]); }
  std::map<std::string, std::unique_ptr<NetworkTestModel>> models;
  std::map<std::string, std::unique_ptr<double>> cells;
};

// ---- Network and solving order ------------------------------------------------

struct OrderCase {
  const char* name;
  const char* inputs;
  const char* outputs;
  // Left "" where construction fails and no order is expected.
  const char* order;  // ids in solving order
  bool valid;
  // Compared whole, so any extra or missing line fails the case.
  const char* printed;  // by construction
};

void expectOrder(const OrderCase& c) {
  // Each case gets a fresh Network, so models and cells never carry over between cases.
  SCOPED_TRACE(c.name);
  Network network;
  std::string printed;
  auto solver = network.solver(c.inputs, c.outputs, &printed);
  EXPECT_EQ(solver->valid(), c.valid);
  EXPECT_EQ(printed, c.printed);
  EXPECT_EQ(Network::order(*solver), c.order);
  // The models reported outside the network ("\t#<position>\t<id>" lines)
  // are the ones the solver lists, in the same order.
  std::string listed;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    // Keeps lines that begin with a tab and "#"; the id is whatever follows the second tab, so
    // "\t#0\tB" yields "B".
    if (line.rfind("\t#", 0) == 0) {
      listed += (listed.empty() ? "" : " ") + line.substr(line.find('\t', 1) + 1);
    }
  }
  EXPECT_EQ(Network::ids(solver->modelsOutsideNetwork()), listed);
}

// Models fed by no other model, taken in list order, seed the order, and each model comes after
// everything upstream of it. In "B->A C->D D->B D->A", A waits for B and D, B for D, and D for C,
// so "C D B A" is the only fitting order.
TEST(SolverOrder, EveryModelIsSteppedAfterTheModelsThatFeedIt) {
  const OrderCase cases[] = {
      {"chain data -> A -> B -> data", "x->A A->B", "B->r", "A B", true, ""},
      {"two roots in list order", "", "A->r B->s", "A B", true, ""},
      {"two roots in list order, reversed", "", "B->s A->r", "B A", true, ""},
      {"diamond", "A->B A->R B->R", "", "A B R", true, ""},
      {"a model raised above its first level carries its upstream along",
       "B->A C->D D->B D->A", "A->r", "C D B A", true, ""},
      {"levels from a later root raise models levelled under an earlier one",
       "B->D B->E C->B D->A", "", "C B D E A", true, ""},
      {"longest chain wins over a shortcut", "A->D A->B B->C C->D", "", "A B C D", true, ""},
      {"data endpoints take no part in the order", "x->B y->A A->B", "A->r x->s", "A B", true, ""},
      {"a model reached twice from one input", "A->B A->B.in2", "", "A B", true, ""},
      {"a model fed only by data is a root", "x->A", "", "A", true, ""},
      {"no links at all", "", "", "", true, ""},
  };
  for (const OrderCase& c : cases) expectOrder(c);
}

// A loop makes the solver invalid with an empty order, except when it sits beside a valid network:
// then construction succeeds and the loop's models are listed as outside it.
TEST(SolverOrder, LoopsAndMissingRootsAreReported) {
  const OrderCase cases[] = {
      {"a loop upstream of a root", "A->B B->A B->R", "", "", false,
       "[Error]: There is circular dependency between models.\n"
       "         Models A and B are parts of a loop.\n"},
      {"a model connected to itself", "A->A A->R", "R->r", "", false,
       "[Error]: There is circular dependency between models.\n"
       "         Models A and A are parts of a loop.\n"},
      {"a loop further up a chain", "x->C C->B B->C B->A", "A->r", "", false,
       "[Error]: There is circular dependency between models.\n"
       "         Models C and B are parts of a loop.\n"},
      {"a loop under the second root only", "A->R B->C C->B B->S", "", "", false,
       "[Error]: There is circular dependency between models.\n"
       "         Models C and B are parts of a loop.\n"},
      {"a loop beside the network", "A->B B->A x->R", "R->r", "R", true,
       "[Error]: There are models outside the network hierarchy:\n"
       "\t#0\tB\n"
       "\t#1\tA\n"},
      {"nothing but a loop", "A->B B->A", "", "", false,
       "[Error]: Could not find the root of the model tree.\n"},
      {"links between data columns only", "", "x->r", "", false,
       "[Error]: Could not find the root of the model tree.\n"},
  };
  for (const OrderCase& c : cases) expectOrder(c);
}

// Networks of hundreds of models: the same rules, whatever the size.
TEST(SolverOrder, LargeNetworksFollowTheSameRules) {
  // Builds ids such as "M0" or "C299" for the generated link texts.
  auto name = [](const char* prefix, int i) { return prefix + std::to_string(i); };
  std::string fanOut, fanOutOrder = "S", chain, chainOrder;
  for (int i = 0; i < 1000; ++i) {
    fanOut += " S->" + name("M", i);
    fanOutOrder += " " + name("M", i);
  }
  // The data link makes S the only model-fed root, so the expected order is S, then M0 to M999 in
  // the order their links were listed.
  fanOut += " x->S";  // S itself is fed by data
  // Links run C1->C0 up to C299->C298, so C299 feeds the whole chain and the order runs from C299
  // down to C0.
  for (int i = 1; i < 300; ++i) chain += " " + name("C", i) + "->" + name("C", i - 1);
  for (int i = 299; i >= 0; --i) chainOrder += (i == 299 ? "" : " ") + name("C", i);
  const OrderCase cases[] = {
      {"one model feeding a thousand", fanOut.c_str(), "", fanOutOrder.c_str(), true, ""},
      {"a chain of 300 listed from its root", chain.c_str(), "", chainOrder.c_str(), true, ""},
  };
  for (const OrderCase& c : cases) expectOrder(c);

  // The extra link makes C299 depend on C298, closing a loop between the top two models of the
  // chain.
  const std::string loopAtTheTop = chain + " C298->C299";
  const OrderCase loop = {"a loop at the top of the chain", loopAtTheTop.c_str(), "", "", false,
                          "[Error]: There is circular dependency between models.\n"
                          "         Models C299 and C298 are parts of a loop.\n"};
  expectOrder(loop);
}

// ---- One step -----------------------------------------------------------------

TEST(SolverStep, LinksCarryValuesThroughTheNetworkInOneStep) {
  struct Case {
    const char* name;
    const char* inputs;
    const char* outputs;
    // Data values are written into the cells before the solver is built.
    std::map<std::string, double> data;    // data ports before the step
    std::map<std::string, double> biases;  // model id -> bias
    std::map<std::string, double> sizes;   // model id -> size (proportion key)
    // Cells compared after one step; a NaN entry means the cell must be NaN.
    std::map<std::string, double> expected;
  };
  // Worked sums: with x = 2, y*0.5 = 2 and B's output 10, A's input is 14, and so is r. In the
  // keyed case a source size of 4 and a destination size of 1 scale U's 8 to 2; a source key of 0
  // lets the full 8 through, and a NaN key gives NaN.
  const Case cases[] = {
      {"data into a model into data", "x->A", "A->r", {{"x", 2}}, {{"A", 1}}, {}, {{"r", 3}}},
      {"several links into one input sum", "x->A y->A*0.5 B->A", "A->r",
       {{"x", 2}, {"y", 4}}, {{"B", 10}}, {}, {{"r", 14}}},
      {"model to model along a chain", "x->A A->B B->C", "C->r", {{"x", 1}},
       {{"A", 1}, {"B", 1}, {"C", 1}}, {}, {{"r", 4}}},
      {"fan-out", "x->A A->B A->C", "B->r C->s", {{"x", 3}}, {{"B", 1}, {"C", 2}}, {},
       {{"r", 4}, {"s", 5}}},
      {"second input", "x->A y->A.in2", "A->r", {{"x", 3}, {"y", 4}}, {}, {}, {{"r", 7}}},
      {"model outputs into one column sum", "", "A->r B->r*2", {}, {{"A", 1}, {"B", 2}}, {},
       {{"r", 5}}},
      {"data to data beside a model", "", "A->s x->r x->r*0.5", {{"x", 4}}, {{"A", 1}}, {},
       {{"r", 6}, {"s", 1}}},
      {"keyed proportion", "U->R!size", "R->r", {}, {{"U", 8}}, {{"U", 4}, {"R", 1}},
       {{"r", 2}}},
      {"keyed proportion with a source key of 0", "U->R!size", "R->r", {}, {{"U", 8}},
       {{"U", 0}, {"R", 1}}, {{"r", 8}}},
      {"keyed proportion with a NaN key", "U->R!size", "R->r", {}, {{"U", 8}},
       {{"U", kNaN}, {"R", 1}}, {{"r", kNaN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network network;
    for (const auto& d : c.data) network.cell(d.first) = d.second;
    for (const auto& b : c.biases) network.model(b.first).bias = b.second;
    for (const auto& s : c.sizes) network.model(s.first).size = s.second;
    auto solver = network.solver(c.inputs, c.outputs);
    ASSERT_TRUE(solver->valid());
    // No initial values: only the links and the models' own step are exercised.
    EXPECT_TRUE(solver->solve1Step(0.0, 1.0, nullptr));
    for (const auto& e : c.expected) {
      // NaN never compares equal, so it is checked with isnan instead.
      if (std::isnan(e.second)) {
        EXPECT_TRUE(std::isnan(network.cell(e.first))) << e.first;
      } else {
        EXPECT_EQ(network.cell(e.first), e.second) << e.first;
      }
    }
  }
}

// Data 5 and U's output 3 both reach R.in as 8. Repeating the step shows the sum is rebuilt each
// step rather than added to the previous 8.
TEST(SolverStep, AnInputFedByDataAndByAModelKeepsBothContributions) {
  Network network;
  network.cell("x") = 5.0;
  network.model("U").bias = 3.0;
  auto solver = network.solver("x->R U->R", "R->r");
  for (int step = 0; step < 2; ++step) {
    // Cleared so that log[1] is R's call within this step, after U's.
    network.log.clear();
    ASSERT_TRUE(solver->solve1Step(step, step + 1, nullptr));
    ASSERT_EQ(network.stepped(), "U R");
    EXPECT_EQ(network.log[1].in, 8.0);
    EXPECT_EQ(network.cell("r"), 8.0);
    EXPECT_EQ(network.model("R").in, 8.0);
  }
}

TEST(SolverStep, EachModelSeesTheOutputsOfTheModelsSteppedBeforeIt) {
  Network network;
  network.cell("x") = 1.0;
  auto solver = network.solver("B->A C->D D->B D->A x->C", "A->r");
  ASSERT_TRUE(solver->solve1Step(0.0, 1.0, nullptr));
  // C comes first because only data feeds it; the links being listed in another order does not
  // change that.
  ASSERT_EQ(network.stepped(), "C D B A");
  // C gets x = 1; D gets C = 1; B gets D = 1; A gets B + D = 2.
  const double seen[] = {1.0, 1.0, 1.0, 2.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(network.log[i].in, seen[i]) << network.log[i].id;
  EXPECT_EQ(network.cell("r"), 2.0);
}

// With t1 before t0, the solver reports success without stepping any model or driving any link,
// even when given initial values.
TEST(SolverStep, AReversedIntervalTouchesNothing) {
  Network network;
  network.cell("x") = 4.0;
  auto solver = network.solver("x->A A->B", "B->r");
  // Negative markers that no link or step would produce, so any write would show.
  network.model("A").in = -1.0;
  network.model("B").in = -2.0;
  network.cell("r") = -3.0;
  EXPECT_TRUE(solver->solve1Step(2.0, 1.0, kInitialValues));
  EXPECT_EQ(network.stepped(), "");
  EXPECT_EQ(network.model("A").in, -1.0);
  EXPECT_EQ(network.model("B").in, -2.0);
  EXPECT_EQ(network.cell("r"), -3.0);
}

// Only a reversed interval is skipped: equal times and NaN on either side still step A and B, and
// r gets 4.
TEST(SolverStep, EqualOrNaNTimesStillDriveTheLinksAndStepEveryModel) {
  struct Case {
    double t0, t1;
  };
  for (Case c : {Case{1.0, 1.0}, Case{kNaN, 1.0}, Case{1.0, kNaN}}) {
    SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1);
    Network network;
    network.cell("x") = 4.0;
    auto solver = network.solver("x->A A->B", "B->r");
    EXPECT_TRUE(solver->solve1Step(c.t0, c.t1, nullptr));
    EXPECT_EQ(network.stepped(), "A B");
    EXPECT_EQ(network.cell("r"), 4.0);
  }
}

// The defaults are a minimal step of one 1440th and an accuracy of 0.001. Each model receives the
// current settings and the step's own times, and gets the initial values only in the step they
// were passed to.
TEST(SolverStep, ModelsGetTheTimesInitialValuesAndSettings) {
  Network network;
  auto solver = network.solver("A->B", "");
  EXPECT_EQ(solver->minStepLength(), 1.0 / 1440.0);
  EXPECT_EQ(solver->accuracyValue(), 0.001);
  solver->solve1Step(0.0, 0.5, kInitialValues);
  solver->setMinStepLength(0.01);
  solver->setAccuracy(1e-6);
  solver->solve1Step(0.5, 1.5, nullptr);
  ASSERT_EQ(network.stepped(), "A B A B");
  for (int i = 0; i < 4; ++i) {
    const auto& call = network.log[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(call.t0, i < 2 ? 0.0 : 0.5);
    EXPECT_EQ(call.t1, i < 2 ? 0.5 : 1.5);
    EXPECT_EQ(call.initialValues, i < 2 ? kInitialValues : nullptr);
    EXPECT_EQ(call.minStep, i < 2 ? 1.0 / 1440.0 : 0.01);
    EXPECT_EQ(call.accuracy, i < 2 ? 0.001 : 1e-6);
  }
}

// With no links there are no models, so a step has nothing to fail and the saved state is empty.
TEST(SolverStep, ANetworkWithoutLinksOnlySucceeds) {
  kOSSolver solver({}, {});
  EXPECT_TRUE(solver.valid());
  EXPECT_TRUE(solver.modelsInSolvingOrder().empty());
  EXPECT_TRUE(solver.solve1Step(0.0, 1.0, kInitialValues));
  EXPECT_TRUE(solver.modelState().empty());
}

// ---- Settings -------------------------------------------------------------------

TEST(SolverSettings, OnlyPositiveValuesAreTaken) {
  struct Case {
    double value;
    const char* shown;
  };
  // The shown text is the value printed with six decimals, as the warnings write it.
  const Case rejected[] = {{0.0, "0.000000"}, {-1.5, "-1.500000"}};
  kOSSolver solver({}, {});
  for (const Case& c : rejected) {
    StdoutCapture capture;
    solver.setMinStepLength(c.value);
    solver.setAccuracy(c.value);
    EXPECT_EQ(capture.release(),
              std::string("[Warning]: Invalid minimal step length value (") + c.shown +
                  ") for solver.\n[Warning]: Invalid accuracy value (" + c.shown + ") for solver.\n");
  }
  {
    // NaN is also refused, but only the start of each warning is checked, since the way NaN prints
    // can differ between C libraries.
    StdoutCapture capture;
    solver.setMinStepLength(kNaN);
    solver.setAccuracy(kNaN);
    const std::string text = capture.release();
    EXPECT_NE(text.find("[Warning]: Invalid minimal step length value ("), std::string::npos);
    EXPECT_NE(text.find("[Warning]: Invalid accuracy value ("), std::string::npos);
  }
  // Every refused value above left the defaults in place.
  EXPECT_EQ(solver.minStepLength(), 1.0 / 1440.0);
  EXPECT_EQ(solver.accuracyValue(), 0.001);
  StdoutCapture capture;
  // Any positive value is taken silently, however small or large.
  solver.setMinStepLength(1e-9);
  solver.setAccuracy(2.0);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(solver.minStepLength(), 1e-9);
  EXPECT_EQ(solver.accuracyValue(), 2.0);
}

// ---- Failed models ----------------------------------------------------------------

TEST(SolverFailures, AFailingModelIsListedOncePerStepAndTheStepGoesOn) {
  Network network;
  network.cell("x") = 2.0;
  network.model("B").bias = 1.0;
  auto solver = network.solver("x->A A->B x->B", "B->r");
  network.model("A").fail = true;
  // With A failing, B gets A's unchanged 10 plus x = 2, plus its bias 1, so r is 13.
  network.model("A").out = 10.0;  // a failed step leaves its output as it was

  EXPECT_FALSE(solver->solve1Step(0.0, 1.0, kInitialValues));
  EXPECT_EQ(network.stepped(), "A B");
  EXPECT_EQ(network.cell("r"), 13.0);
  EXPECT_FALSE(solver->solve1Step(1.0, 2.0, nullptr));
  // A failed in both steps and is listed once for each, in step order.
  EXPECT_EQ(solver->modelsThatDidNotSolve(), (std::vector<kOSModel*>{&network.model("A"), &network.model("A")}));

  // A step with initial values starts a new run: the list starts empty.
  network.model("A").fail = false;
  EXPECT_TRUE(solver->solve1Step(2.0, 3.0, kInitialValues));
  EXPECT_TRUE(solver->modelsThatDidNotSolve().empty());

  network.model("B").fail = true;
  EXPECT_FALSE(solver->solve1Step(3.0, 4.0, nullptr));
  EXPECT_EQ(solver->modelsThatDidNotSolve(), std::vector<kOSModel*>{&network.model("B")});
  // A reversed interval neither fails nor empties the list.
  EXPECT_TRUE(solver->solve1Step(5.0, 4.0, kInitialValues));
  EXPECT_EQ(solver->modelsThatDidNotSolve().size(), 1u);
  // Clears the list by hand, without starting a run.
  solver->clearFailedModels();
  EXPECT_TRUE(solver->modelsThatDidNotSolve().empty());

  // Restoring a saved state also starts a run.
  EXPECT_FALSE(solver->solve1Step(4.0, 5.0, nullptr));
  EXPECT_EQ(solver->modelsThatDidNotSolve().size(), 1u);
  StdoutCapture capture;
  // Restoring the state just saved prints nothing, yet it still clears the failures.
  solver->setModelState(solver->modelState());
  EXPECT_EQ(capture.release(), "");
  EXPECT_TRUE(solver->modelsThatDidNotSolve().empty());
}

// ---- Model state ------------------------------------------------------------------

TEST(SolverState, ASavedStateRestoresEveryPlainStateVariable) {
  Network network;
  auto solver = network.solver("x->A A->B", "B->r");
  NetworkTestModel& a = network.model("A");
  NetworkTestModel& b = network.model("B");
  // Rate is step-averaged and bias a parameter, so neither should appear in the saved state.
  a.out = 1.5, a.level = -2.0, a.rate = 9.0, a.bias = 4.0;
  b.out = kNaN, b.level = 1e300, b.rate = 8.0;

  const kOSSolver::ModelState saved = solver->modelState();
  ASSERT_EQ(saved.size(), 2u);
  // Keys are state-variable names per model id; only the plain states out and level appear.
  EXPECT_EQ(saved.at("A"), (std::map<std::string, double>{{"level", -2.0}, {"out", 1.5}}));
  EXPECT_EQ(saved.at("B").at("level"), 1e300);
  EXPECT_TRUE(std::isnan(saved.at("B").at("out")));
  EXPECT_EQ(saved.at("B").size(), 2u);  // the step-averaged rate is no saved state

  a.out = a.level = b.out = b.level = 0.5;
  a.in = b.in = b.in2 = 7.0;
  StdoutCapture capture;
  // Restoring first resets each model, then writes back the saved values, NaN and 1e300 included
  // unchanged.
  solver->setModelState(saved);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(a.out, 1.5);
  EXPECT_EQ(a.level, -2.0);
  EXPECT_EQ(b.level, 1e300);
  EXPECT_TRUE(std::isnan(b.out));
  // The reset before restoring clears inputs and step-averaged states, not parameters.
  EXPECT_EQ(a.rate, 0.0);
  EXPECT_EQ(b.rate, 0.0);
  EXPECT_EQ(a.in, 0.0);
  EXPECT_EQ(b.in2, 0.0);
  EXPECT_EQ(a.bias, 4.0);
}

// A model missing from the map is reported by id and has its states left at the reset's zero; the
// reports for A and B follow the solving order.
TEST(SolverState, MissingEntriesAreReportedOrZeroed) {
  Network network;
  auto solver = network.solver("A->B", "");
  NetworkTestModel& a = network.model("A");
  NetworkTestModel& b = network.model("B");
  a.out = a.level = b.out = b.level = 3.0;
  {
    StdoutCapture capture;
    solver->setModelState({});
    EXPECT_EQ(capture.release(),
              "[Error]: No state information for A.\n"
              "[Error]: No state information for B.\n");
    EXPECT_EQ(a.out + a.level + b.out + b.level, 0.0);
  }
  a.out = a.level = b.out = b.level = 3.0;
  a.bias = 1.0;
  StdoutCapture capture;
  // The unknown name is skipped without a message, and "bias" is not written because only state
  // variables are restored.
  solver->setModelState({{"A", {{"out", 2.0}, {"nosuch", 5.0}, {"bias", 6.0}}}});
  EXPECT_EQ(capture.release(), "[Error]: No state information for B.\n");
  EXPECT_EQ(a.out, 2.0);
  EXPECT_EQ(a.level, 0.0);  // a name the map lacks
  EXPECT_EQ(a.bias, 1.0);   // parameters are no state variables
  EXPECT_EQ(b.out, 0.0);
}

// A model whose id is empty gets no entry, so only B is saved.
TEST(SolverState, ModelsWithoutAnIdAreLeftOutOfTheSavedState) {
  Network network;
  auto solver = network.solver("A->B", "");
  network.model("A").setModelId("");
  network.model("A").out = 1.0;
  network.model("B").out = 2.0;
  const kOSSolver::ModelState saved = solver->modelState();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.at("B").at("out"), 2.0);
}

}  // namespace
