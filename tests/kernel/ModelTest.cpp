// The model base class: declarations, parameter pulls from the store, ports,
// state access, header lists and the bridge to the integrator.
#include "kernel/kOSModel.h"

#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Declares one of everything, with clashing names to show which lookup wins:
// states A (plain), B (step-averaged), C (plain); inputs in and C; parameters
// k, X__AT0 (registered X@0), mid__AT0x, in and A.
class ShowcaseModel : public kOSModel {
public:
  ShowcaseModel() : kOSModel("showcase") {
    defineVariable(&A, "A", false);
    defineVariable(&B, "B", true);
    defineVariable(&C, "C", false);
    defineInput(&in, "in");
    defineInput(&inC, "C");
    defineInput(&in2, "in");  // a second input of one name: the first wins
    defineParam(&k, "k");
    defineParam(&x0, "X__AT0");
    defineParam(&mid, "mid__AT0x");
    defineParam(&pIn, "in");
    defineParam(&pA, "A");
    defineParam(nullptr, "ignored");
  }
  void modelFunction(double t) override {
    d(A) = 1.0 + t;
    D(&B) = 2.0;
    F(C) = 3.0;
  }
  // Members start as garbage on purpose: declarations must zero them.
  double A = 11, B = 12, C = 13, in = 14, inC = 15, in2 = 16;
  double k = 17, x0 = 18, mid = 19, pIn = 20, pA = 21;
};

TEST(Model, NewModelIsUnnamedUnboundAndZeroed) {
  ShowcaseModel m;
  EXPECT_EQ(m.modelId(), "<unnamed>");
  EXPECT_EQ(m.modelType(), "showcase");
  EXPECT_EQ(m.parameterManager(), nullptr);
  EXPECT_EQ(m.numVariables(), 2);
  EXPECT_EQ(m.numStateVariables(), 3);
  EXPECT_EQ(m.numInputs(), 3);
  for (double v : {m.A, m.B, m.C, m.in, m.inC, m.in2, m.k, m.x0, m.mid, m.pIn, m.pA}) {
    EXPECT_EQ(v, 0.0);
  }
  double cells[3] = {-1, -1, -1};
  m.copyDerivatives(cells, 3);
  EXPECT_EQ(cells[0], 0.0);
  EXPECT_EQ(cells[1], 0.0);
  EXPECT_EQ(cells[2], 0.0);
  m.setModelId("m1");
  EXPECT_EQ(m.modelId(), "m1");
}

TEST(Model, HeaderListsSeparatePlainAndStepAveragedStates) {
  ShowcaseModel m;
  EXPECT_EQ(m.outputDataHeaders(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(m.variableNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(m.inputDataHeaders(), (std::vector<std::string>{"in", "C", "in"}));
  EXPECT_EQ(m.parameters(), (std::vector<std::string>{"A", "X@0", "in", "k", "mid__AT0x"}));
  EXPECT_EQ(m.stateVariableName(1), "B");
  EXPECT_TRUE(m.isStepAveraged(1));
  EXPECT_FALSE(m.isStepAveraged(2));
}

TEST(Model, At0EndingIsRegisteredAsInitialValueName) {
  ShowcaseModel m;
  EXPECT_EQ(m.routlet("X@0"), &m.x0);
  EXPECT_EQ(m.routlet("X__AT0"), nullptr);
  EXPECT_EQ(m.routlet("mid__AT0x"), &m.mid);
  m.setValueForParam(2.5, "X@0");
  EXPECT_EQ(m.x0, 2.5);

  const std::vector<std::pair<std::string, bool>> endings = {
      {"Pw__AT0", true}, {"__AT0", true}, {"__AT", false}, {"Pw__AT0 ", false}, {"", false},
  };
  for (const auto& c : endings) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(hasEnding(c.first, "__AT0"), c.second);
  }
  EXPECT_TRUE(hasEnding("anything", ""));
}

TEST(Model, PortsPreferStatesThenInputsThenParameters) {
  ShowcaseModel m;
  EXPECT_EQ(m.routlet("A"), &m.A);    // state over parameter A
  EXPECT_EQ(m.routlet("C"), &m.C);    // state over input C
  EXPECT_EQ(m.routlet("B"), &m.B);    // step-averaged states are readable
  EXPECT_EQ(m.routlet("in"), &m.in);  // first input over parameter in
  EXPECT_EQ(m.routlet("k"), &m.k);
  EXPECT_EQ(m.routlet("nothing"), nullptr);
  EXPECT_EQ(m.rwoutlet("in"), &m.in);
  EXPECT_EQ(m.rwoutlet("C"), &m.inC);  // the input, never the state
  EXPECT_EQ(m.rwoutlet("A"), nullptr);
  EXPECT_EQ(m.rwoutlet("k"), nullptr);
  // An entry without member answers null.
  m.setValueForParam(1.0, "undeclared");
  EXPECT_EQ(m.routlet("undeclared"), nullptr);
}

TEST(Model, ResetAndSetStateTouchOnlyStatesAndInputs) {
  ShowcaseModel m;
  m.A = m.B = m.C = m.in = m.inC = 5.0;
  m.k = 6.0;
  m.resetState();
  EXPECT_EQ(m.A + m.B + m.C + m.in + m.inC, 0.0);
  EXPECT_EQ(m.k, 6.0);
  m.setStateVariable("B", 7.0);  // step-averaged too
  m.setStateVariable("C", 8.0);
  m.setStateVariable("in", 9.0);  // an input is no state
  m.setStateVariable("k", 9.0);
  EXPECT_EQ(m.B, 7.0);
  EXPECT_EQ(m.C, 8.0);
  EXPECT_EQ(m.in, 0.0);
  EXPECT_EQ(m.k, 6.0);
}

TEST(Model, DirectParameterAccessEntersUnknownNamesWithoutMember) {
  ShowcaseModel m;
  m.setValueForParam(4.0, "k");
  EXPECT_EQ(m.k, 4.0);
  EXPECT_EQ(m.valueForParam("k"), 4.0);
  EXPECT_FALSE(m.hasValueForParam("unknown"));
  EXPECT_EQ(m.valueForParam("unknown"), 0.0);  // enters it
  EXPECT_TRUE(m.hasValueForParam("unknown"));
  m.setValueForParam(3.0, "other");
  EXPECT_TRUE(m.hasValueForParam("other"));
  EXPECT_EQ(m.parameters().size(), 5u);
  // The forms with an id ignore it.
  m.setValueForParam(5.0, "k", "some id");
  EXPECT_EQ(m.valueForParam("k", "other id"), 5.0);
  EXPECT_TRUE(m.hasValueForParam("k", "x"));

  // Bound to a store that holds the undeclared name: nothing is written,
  // nothing fails, and the store's answer counts for hasValueForParam.
  kOSParameterManager store;
  store.initParam("other", 9.0);
  store.initParam("fromStore", 1.0);
  m.bind(&store);
  EXPECT_EQ(m.parameterManager(), &store);
  EXPECT_TRUE(m.hasValueForParam("fromStore"));
  EXPECT_TRUE(m.hasValueForParam("other"));
  EXPECT_EQ(m.valueForParam("other"), 0.0);
  EXPECT_EQ(m.parameters().size(), 5u);
  EXPECT_EQ(m.k, 5.0);  // the store does not hold k
}

// A model with the attributes a and b pulls k from the first attribute entry
// the store holds, else from the bare name, else keeps its own value.
TEST(Model, UpdateParametersPrecedence) {
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    bool bare, withA, withB;
    double direct;  // NaN: no value set directly on the model
    double expected;
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"all three", {"a", "b"}, true, true, true, none, 3.0},
      {"no entry for a", {"a", "b"}, true, false, true, none, 2.0},
      {"bare only", {"a", "b"}, true, false, false, none, 1.0},
      {"none, set directly", {"a", "b"}, false, false, false, 7.0, 7.0},
      {"none", {"a", "b"}, false, false, false, none, 0.0},
      {"attribute order decides", {"b", "a"}, true, true, true, none, 2.0},
      {"direct value loses to the store", {"a", "b"}, true, false, false, 7.0, 1.0},
      {"no attributes", {}, true, true, true, none, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kOSParameterManager store;
    if (c.bare) store.initParam("k", 1.0);
    if (c.withB) store.initParam("k", "b", 2.0);
    if (c.withA) store.initParam("k", "a", 3.0);
    store.initParam("k", "m1", 4.0);  // the model id takes no part
    ShowcaseModel m;
    m.setModelId("m1");
    m.setModelFlags(c.flags);
    if (c.direct == c.direct) m.setValueForParam(c.direct, "k");
    m.bind(&store);
    EXPECT_EQ(m.k, c.expected);
  }
}

TEST(Model, SetModelFlagsPullsOnlyWhenBound) {
  kOSParameterManager store;
  store.initParam("k", 1.0);
  store.initParam("k", "a", 3.0);
  ShowcaseModel unbound;
  unbound.setModelFlags({"a"});
  EXPECT_EQ(unbound.k, 0.0);
  EXPECT_EQ(unbound.modelAttributes(), std::vector<std::string>{"a"});
  unbound.bind(&store);
  EXPECT_EQ(unbound.k, 3.0);

  ShowcaseModel bound;
  bound.bind(&store);
  EXPECT_EQ(bound.k, 1.0);
  bound.setModelFlags({"a"});
  EXPECT_EQ(bound.k, 3.0);
  bound.setModelFlags({});
  EXPECT_EQ(bound.k, 1.0);
  bound.bind(nullptr);  // ignored
  EXPECT_EQ(bound.parameterManager(), &store);
}

TEST(Model, BridgeCopiesInDeclarationOrderWithinBounds) {
  ShowcaseModel m;
  double values[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
  m.readVariables(values, 5);  // more values than states: the rest ignored
  EXPECT_EQ(m.A, 1.0);
  EXPECT_EQ(m.B, 2.0);
  EXPECT_EQ(m.C, 3.0);
  EXPECT_EQ(m.in, 0.0);
  m.readVariables(values + 3, 1);  // fewer: only the first
  EXPECT_EQ(m.A, 4.0);
  EXPECT_EQ(m.B, 2.0);
  m.readVariables(nullptr, 3);
  m.readVariables(values, -1);
  EXPECT_EQ(m.A, 4.0);

  m.modelFunction(0.5);
  double out[5] = {-1, -1, -1, -1, -1};
  m.copyDerivatives(out, 5);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], 2.0);
  EXPECT_EQ(out[2], 3.0);
  EXPECT_EQ(out[3], -1.0);  // nothing written beyond the states
  double two[2] = {-1, -1};
  m.copyDerivatives(two, 1);
  EXPECT_EQ(two[1], -1.0);
  m.copyDerivatives(nullptr, 3);

  EXPECT_EQ(m.stateVariableValue(0), 4.0);
  m.setStateVariableValue(2, 9.0);
  EXPECT_EQ(m.C, 9.0);
}

// d() of a member that is no declared state must neither enter it into the
// table nor write into it (or anywhere outside the model).
TEST(Model, DerivativeOfUndeclaredMemberGoesToTheScratchCell) {
  StrayReferenceTestModel m;
  m.y = 2.0;
  m.notAState = 3.0;
  m.modelFunction(0.0);
  EXPECT_EQ(m.derivativeCellCount(), 1);
  EXPECT_EQ(m.notAState, 3.0);
  double out = 0.0;
  m.copyDerivatives(&out, 1);
  EXPECT_EQ(out, 1.0);
  double local = 0.0;
  double* scratch = kOSDelta(&m, &m.notAState);
  EXPECT_EQ(kOSDelta(&m, &local), scratch);
  EXPECT_EQ(kOSDelta(&m, nullptr), scratch);
  EXPECT_EQ(*scratch, 5.0);
  EXPECT_EQ(m.derivativeCellCount(), 1);
  EXPECT_NE(kOSDelta(&m, &m.y), scratch);
}

// A member declared twice keeps one cell (the first one is released) and
// appears twice in the integration vector.
TEST(Model, RedeclaredStateSharesOneCell) {
  class Twice : public kOSModel {
  public:
    Twice() : kOSModel("twice") {
      defineVariable(&y, "y", false);
      defineVariable(&y, "y2", true);
      defineParam(&p, "p");
      defineParam(&q, "p");  // the parameter table keeps the last
    }
    void modelFunction(double) override { d(y) = 4.0; }
    double y, p, q;
  } m;
  EXPECT_EQ(m.numStateVariables(), 2);
  m.modelFunction(0.0);
  double out[2] = {0, 0};
  m.copyDerivatives(out, 2);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[1], 4.0);
  EXPECT_EQ(m.routlet("y2"), &m.y);
  EXPECT_EQ(m.routlet("p"), &m.q);
}


// State variables declared at addresses the test chooses (slots of one block
// of doubles), in the given order.
class PlacedStatesModel : public kOSModel {
public:
  PlacedStatesModel(std::vector<double>& block, const std::vector<int>& slots)
      : kOSModel("placed") {
    for (size_t i = 0; i < slots.size(); ++i) {
      defineVariable(&block[slots[i]], ("s" + std::to_string(i)).c_str(), false);
    }
  }
  void modelFunction(double) override {}
  int derivativeCellCount() const { return static_cast<int>(derivativeCells.size()); }
};

std::vector<int> slotRange(int from, int to, int step) {
  std::vector<int> slots;
  for (int s = from; step > 0 ? s <= to : s >= to; s += step) slots.push_back(s);
  return slots;
}

// However the state members lie in memory and in whatever order they are
// declared, d() reaches each member's own cell (the one the integrator
// reads), and every other address, also one between or beside the states,
// gets the scratch cell.
TEST(Model, DerivativeLookupFindsEveryStateWhereverItsMemberLies) {
  struct Case {
    const char* what;
    std::vector<int> slots;  // declaration order
  };
  std::vector<int> compactThenFar = slotRange(10, 40, 1);
  compactThenFar.push_back(9999);
  std::vector<int> farThenCompact = {0, 200};
  for (int s : slotRange(1, 100, 1)) farThenCompact.push_back(s);
  const std::vector<Case> cases = {
      {"adjacent, ascending", slotRange(0, 13, 1)},
      {"adjacent, descending", slotRange(13, 0, -1)},
      {"shuffled, other members between", {5, 1, 9, 3, 7, 0, 12}},
      {"many, every other slot, descending", slotRange(598, 0, -2)},
      {"far apart", {0, 5000, 9999, 17}},
      {"compact, then one far away", compactThenFar},
      {"far apart, then enough states between", farThenCompact},
      {"a member declared again", {3, 4, 3}},
      {"one state", {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> block(10000, 0.0);
    PlacedStatesModel m(block, c.slots);
    double* scratch = kOSDelta(&m, nullptr);

    // Each member has one cell of its own; a member declared twice keeps one.
    std::map<int, double*> cells;
    for (int slot : c.slots) {
      double* cell = kOSDelta(&m, &block[slot]);
      ASSERT_NE(cell, scratch);
      if (cells.count(slot) != 0) {
        EXPECT_EQ(cell, cells[slot]);
      }
      cells[slot] = cell;
    }
    std::set<double*> distinct;
    for (const auto& entry : cells) distinct.insert(entry.second);
    EXPECT_EQ(distinct.size(), cells.size());
    EXPECT_EQ(m.derivativeCellCount(), static_cast<int>(cells.size()));

    // What d() assigns is what the integrator gets, in declaration order.
    for (const auto& entry : cells) *kOSDelta(&m, &block[entry.first]) = entry.first + 0.5;
    std::vector<double> out(c.slots.size(), -1.0);
    m.copyDerivatives(out.data(), static_cast<int>(out.size()));
    for (size_t i = 0; i < c.slots.size(); ++i) {
      EXPECT_EQ(out[i], c.slots[i] + 0.5) << i;
    }

    // Every other slot of the block (around the states and between them) and
    // an address elsewhere.
    for (int slot = 0; slot < static_cast<int>(block.size()); ++slot) {
      if (cells.count(slot) == 0 && kOSDelta(&m, &block[slot]) != scratch) {
        ADD_FAILURE() << "slot " << slot << " is no state but has a cell";
        break;
      }
    }
    double elsewhere = 0.0;
    EXPECT_EQ(kOSDelta(&m, &elsewhere), scratch);
    EXPECT_EQ(m.derivativeCellCount(), static_cast<int>(cells.size()));

    // The self-test's lookup finds the same cells silently and flags the rest.
    StdoutCapture capture;
    for (const auto& entry : cells) {
      EXPECT_EQ(kOSDiagnosticDelta(&m, &block[entry.first]), entry.second);
    }
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(kOSDiagnosticDelta(&m, &elsewhere), scratch);
    EXPECT_EQ(capture.release(), "[Error]: Unknown variable referenced with d() or F() in placed.\n");
  }
}

}  // namespace
