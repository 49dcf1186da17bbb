// The connection section: the six connection kinds turned into links into
// model inputs and into data columns, fixed and keyed proportions, fan-out
// over the models of a type, and every message about a connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "data/kOSDataTable.h"
#include "engine/kOSLink.h"
#include "engine/kOSSolver.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "support/ProgramRun.h"

namespace {

std::string error(int line, const std::string& message) {
  return "[Error]: layout.xml:" + std::to_string(line) + " " + message + "\n";
}
std::string warning(int line, const std::string& message) {
  return "[Warning]: layout.xml:" + std::to_string(line) + " " + message + "\n";
}
std::string invalidKind(int line, const std::string& kind) {
  return error(line, "Invalid <connection> of type \"" + kind + "\".");
}

// What the constructor adds when the links involve no model at all.
const char kNoRoot[] =
    "[Error]: Could not find the root of the model tree.\n[Error]: Could not create solver.\n";

const char kTable[] = "t obs sim\n0 1 2\n1 3 4\n";

// Lines 2 to 8 of the layouts of the connection table; connections follow
// from line 9 on. The source emits 1 per step, the integrators integrate their
// input; the areas (source 2, i1 6, i2 1) are the keys of keyed links.
const char kNetwork[] =
    "  <data src=\"table.txt\"/>\n"
    "  <model type=\"source\" id=\"s\"><parameter name=\"area\" value=\"2\"/></model>\n"
    "  <model type=\"integrator\" id=\"i1\"><parameter name=\"area\" value=\"6\"/></model>\n"
    "  <model type=\"passthrough\" id=\"p\"/>\n"
    "  <model type=\"integrator\" id=\"i2\"/>\n"
    "  <model type=\"linear\" id=\"lin\"/>\n"
    "  <parameters/>\n";

// The name of a cell: "id.variable" for a model port, the column name for a
// data-table port.
std::string cellName(kOSModelLayout& layout, kOSModel* model, const double* cell) {
  if (model != nullptr) {
    for (const char* name : {"out", "y", "in", "area", "rate", "a", "c", "k", "loss"}) {
      if (model->routlet(name) == cell) return model->modelId() + "." + name;
    }
    return model->modelId() + ".?";
  }
  kOSDataTable* table = layout.dataTable();
  if (table != nullptr) {
    for (int index : table->getAllIndexes()) {
      const std::string name = table->colNameForIndex(index);
      if (table->portForColumn(name) == cell) return name;
    }
  }
  return "?";
}

// "source->destination*proportion", the proportion being what the link
// carries of a source value of 1 (keys as they stand). The cells are left as
// they were.
std::string describe(kOSModelLayout& layout, kOSLink link) {
  double* source = const_cast<double*>(link.sourcePort());
  double* destination = link.destinationPort();
  if (source == nullptr || destination == nullptr) return "inert";
  const double savedSource = *source;
  const double savedDestination = *destination;
  *source = 1.0;
  link.zerodest();
  link.linkadd();
  const double carried = *destination;
  *destination = savedDestination;
  *source = savedSource;
  char proportion[32];
  std::snprintf(proportion, sizeof proportion, "%g", carried);
  return cellName(layout, link.dependsOn(), source) + "->" +
         cellName(layout, link.subject(), destination) + "*" + proportion;
}

std::vector<std::string> describe(kOSModelLayout& layout, const std::vector<kOSLink>& links) {
  std::vector<std::string> descriptions;
  for (const kOSLink& link : links) descriptions.push_back(describe(layout, link));
  return descriptions;
}

class ConnectionTest : public LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    installPlugins({"source", "integrator", "passthrough", "linear"});
    writeFile("table.txt", kTable);
  }
};

}  // namespace

TEST_F(ConnectionTest, ConnectionTable) {
  const std::string copies = warning(9, "<connection> simply copies data.");
  const std::string bothProportions =
      error(9, "<connection> has both [proportion] and [proportionkey], both omitted.");
  const std::string keyOnData =
      error(9, "[proportionkey] cannot be used in a <connection> attached to data, omitted.");
  const std::string dependentKey =
      error(9, "Dependent proportion key of <connection> is not valid in a connected model.");
  const std::string notFinite =
      error(9, "[proportion] of <connection> is not a finite number, omitted.");
  struct Case {
    const char* connections;  // line 9 on
    std::string expected;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      // The six kinds.
      {"sourcedata=\"obs\" destdata=\"sim\"", copies + kNoRoot, {}, {"obs->sim*1"}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"", "", {"obs->i1.in*1"}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\"", "", {}, {"i1.y->sim*1"}},
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\"", "",
       {"s.out->i1.in*1"}, {}},
      {"sourcedata=\"obs\" desttype=\"integrator\" destport=\"in\"", "",
       {"obs->i1.in*1", "obs->i2.in*1"}, {}},
      {"sourceobj=\"p\" sourceport=\"out\" desttype=\"integrator\" destport=\"in\"", "",
       {"p.out->i1.in*1", "p.out->i2.in*1"}, {}},

      // The form of the element; the first failing check drops it.
      {"sourceobj=\"i1\" sourceport=\"y\" sourcedata=\"obs\" destdata=\"sim\" destobj=\"i2\" "
       "destport=\"in\"",
       error(9,
             "<connection> should have either [sourcedata] or [sourceobj]+[sourceport] "
             "attributes, but never both."),
       {}, {}},
      {"sourcedata=\"obs\" destdata=\"sim\" destobj=\"i1\" destport=\"in\"",
       error(9,
             "<connection> should have either [destdata] or [destobj]+[destport] or "
             "[desttype]+[destport] attributes, but only one."),
       {}, {}},
      // destport completes both the model and the type destination.
      {"sourcedata=\"obs\" destobj=\"i1\" desttype=\"integrator\" destport=\"in\"",
       error(9,
             "<connection> should have either [destdata] or [destobj]+[destport] or "
             "[desttype]+[destport] attributes, but only one."),
       {}, {}},
      {"sourceobj=\"i1\" destdata=\"sim\"",
       error(9, "<connection> should have [sourcedata] or [sourceobj]+[sourceport] attributes."),
       {}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destobj=\"i2\"",
       error(9,
             "<connection> should have [destdata] or [destobj]+[destport] or "
             "[desttype]+[destport] attributes."),
       {}, {}},
      {"", error(9, "<connection> should have [sourcedata] or [sourceobj]+[sourceport] attributes."),
       {}, {}},
      // An incomplete model endpoint beside a data endpoint is ignored.
      {"sourceobj=\"i1\" sourcedata=\"obs\" destdata=\"sim\"", copies + kNoRoot, {},
       {"obs->sim*1"}},
      {"sourcedata=\"obs\" destobj=\"i1\" destdata=\"sim\"", copies + kNoRoot, {}, {"obs->sim*1"}},

      // Endpoints that do not resolve.
      {"sourceobj=\"nosuch\" sourceport=\"y\" destdata=\"sim\"",
       error(9, "<connection> refers to an invalid [sourceobj].") + invalidKind(9, "model->data"),
       {}, {}},
      {"sourceobj=\"i1\" sourceport=\"nosuch\" destdata=\"sim\"",
       error(9, "<connection> refers to an invalid [sourceport].") + invalidKind(9, "model->data"),
       {}, {}},
      // Readable ports include parameters and inputs.
      {"sourceobj=\"i1\" sourceport=\"area\" destdata=\"sim\"", "", {}, {"i1.area->sim*1"}},
      {"sourceobj=\"i1\" sourceport=\"in\" destdata=\"sim\"", "", {}, {"i1.in->sim*1"}},
      {"sourcedata=\"obs\" destobj=\"nosuch\" destport=\"in\"",
       error(9, "<connection> points to an invalid [destobj].") + invalidKind(9, "data->model"),
       {}, {}},
      // A state variable is no writable port.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"y\"",
       error(9, "<connection> points to an invalid [destport].") + invalidKind(9, "data->model"),
       {}, {}},
      {"sourcedata=\"obs\" desttype=\"nosuch\" destport=\"in\"", invalidKind(9, "data->model_type"),
       {}, {}},
      {"sourcedata=\"obs\" desttype=\"integrator\" destport=\"y\"",
       error(9, "<connection> points to an invalid [destport] in models of [desttype].") +
           invalidKind(9, "data->model_type"),
       {}, {}},
      // An unknown column is reported only through the kind.
      {"sourcedata=\"nosuch\" destobj=\"i1\" destport=\"in\"", invalidKind(9, "data->model"), {},
       {}},
      {"sourcedata=\"obs\" destdata=\"nosuch\"", copies + invalidKind(9, "data->data"), {}, {}},
      {"sourceobj=\"nosuch\" sourceport=\"y\" desttype=\"nosuch\" destport=\"in\"",
       error(9, "<connection> refers to an invalid [sourceobj].") +
           invalidKind(9, "model->model_type"),
       {}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destobj=\"nosuch\" destport=\"in\"",
       error(9, "<connection> points to an invalid [destobj].") + invalidKind(9, "model->model"),
       {}, {}},
      {"sourceobj=\"i1\" sourceport=\"nosuch\" destobj=\"i2\" destport=\"y\"",
       error(9, "<connection> refers to an invalid [sourceport].") +
           error(9, "<connection> points to an invalid [destport].") +
           invalidKind(9, "model->model"),
       {}, {}},

      // Fixed proportions.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"0.5\"", "",
       {"obs->i1.in*0.5"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"abc\"", "",
       {"obs->i1.in*1"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"2.5kg\"", "",
       {"obs->i1.in*2.5"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"-2\"",
       warning(9, "<connection> has negative fixed [proportion]."), {"obs->i1.in*-2"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"0\"",
       warning(9, "[proportion] is 0."), {"obs->i1.in*0"}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\" proportion=\"0.25\"", "", {},
       {"i1.y->sim*0.25"}},
      // Not a finite number: the link carries the whole source value.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"nan\"", notFinite,
       {"obs->i1.in*1"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"-inf\"", notFinite,
       {"obs->i1.in*1"}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\" proportion=\"1e400\"", notFinite, {},
       {"i1.y->sim*1"}},

      // Keyed proportions: destination area over source area.
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\"",
       "", {"s.out->i1.in*3"}, {}},
      {"sourceobj=\"s\" sourceport=\"out\" desttype=\"integrator\" destport=\"in\" "
       "proportionkey=\"area\"",
       "", {"s.out->i1.in*3", "s.out->i2.in*0.5"}, {}},
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\" "
       "proportion=\"0.5\"",
       bothProportions, {"s.out->i1.in*1"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\"", keyOnData,
       {"obs->i1.in*1"}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\" proportionkey=\"area\"", keyOnData, {},
       {"i1.y->sim*1"}},
      // The empty key is only looked at once the data check has passed.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportionkey=\"\"", keyOnData,
       {"obs->i1.in*1"}, {}},
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"\"",
       error(9, "[proportionkey] is empty, omitted."), {"s.out->i1.in*1"}, {}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\" proportion=\"0\"",
       bothProportions, {"obs->i1.in*1"}, {}},
      // The passthrough has no area.
      {"sourceobj=\"p\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\"",
       dependentKey, {"p.out->i1.in*1"}, {}},
      // The linear model has a key a that no integrator has: one message.
      {"sourceobj=\"lin\" sourceport=\"y\" desttype=\"integrator\" destport=\"in\" "
       "proportionkey=\"a\"",
       dependentKey, {"lin.y->i1.in*1", "lin.y->i2.in*1"}, {}},

      // Links defined twice.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"/>\n"
       "  <connection sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"",
       warning(10, "This <connection> has been already defined elsewhere."), {"obs->i1.in*1"}, {}},
      {"sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\"/>\n"
       "  <connection sourceobj=\"i1\" sourceport=\"y\" destdata=\"sim\"",
       warning(10, "This <connection> has been already defined elsewhere."), {}, {"i1.y->sim*1"}},
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"/>\n"
       "  <connection sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"0.5\"",
       "", {"obs->i1.in*1", "obs->i1.in*0.5"}, {}},
      // Only the second has a fixed proportion, so they differ.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"/>\n"
       "  <connection sourcedata=\"obs\" destobj=\"i1\" destport=\"in\" proportion=\"1\"",
       "", {"obs->i1.in*1", "obs->i1.in*1"}, {}},
      // Decided per link: the type connection adds only the link to i2.
      {"sourcedata=\"obs\" destobj=\"i1\" destport=\"in\"/>\n"
       "  <connection sourcedata=\"obs\" desttype=\"integrator\" destport=\"in\"",
       warning(10, "This <connection> has been already defined elsewhere."),
       {"obs->i1.in*1", "obs->i2.in*1"}, {}},
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\"/>\n"
       "  <connection sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" "
       "proportionkey=\"area\"",
       warning(10, "This <connection> has been already defined elsewhere."), {"s.out->i1.in*3"},
       {}},
      // A keyed and a plain link between the same ports are two links.
      {"sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\" proportionkey=\"area\"/>\n"
       "  <connection sourceobj=\"s\" sourceport=\"out\" destobj=\"i1\" destport=\"in\"",
       "", {"s.out->i1.in*3", "s.out->i1.in*1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connections);
    loadBody(std::string(kNetwork) + "  <connection " + c.connections + "/>\n");
    EXPECT_EQ(output, c.expected);
    EXPECT_EQ(describe(*layout, layout->inputLinks), c.inputs);
    EXPECT_EQ(describe(*layout, layout->outputLinks), c.outputs);
  }
}

// The models of a type are linked in layout order, whatever lies between them.
TEST_F(ConnectionTest, TypeFanOutFollowsLayoutOrder) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"integrator\" id=\"c\"/>\n"
      "  <model type=\"passthrough\" id=\"p\"/>\n"
      "  <model type=\"integrator\" id=\"a\"/>\n"
      "  <model type=\"linear\" id=\"lin\"/>\n"
      "  <model type=\"integrator\" id=\"b\"/>\n"
      "  <parameters/>\n"
      "  <connection sourcedata=\"obs\" desttype=\"integrator\" destport=\"in\" "
      "proportion=\"0.5\"/>\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(describe(*layout, layout->inputLinks),
            (std::vector<std::string>{"obs->c.in*0.5", "obs->a.in*0.5", "obs->b.in*0.5"}));
}

// Of two models with one id, connections find the first.
TEST_F(ConnectionTest, RepeatedIdResolvesToTheFirstModel) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"passthrough\" id=\"m\"/>\n"
      "  <model type=\"integrator\" id=\"m\"/>\n"
      "  <parameters/>\n"
      "  <connection sourcedata=\"obs\" destobj=\"m\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"m\" sourceport=\"out\" destdata=\"sim\"/>\n"
      "  <connection sourceobj=\"m\" sourceport=\"y\" destdata=\"sim\"/>\n");
  EXPECT_EQ(output,
            warning(4, "This [id] has been already used for another <model>.") +
                error(8, "<connection> refers to an invalid [sourceport].") +
                invalidKind(8, "model->data"));
  ASSERT_EQ(layout->inputLinks.size(), 1u);
  EXPECT_EQ(layout->inputLinks[0].subject(), layout->models[0]);
  ASSERT_EQ(layout->outputLinks.size(), 1u);
  EXPECT_EQ(layout->outputLinks[0].dependsOn(), layout->models[0]);
}

// Without a data table every connection with a data endpoint is invalid.
TEST_F(ConnectionTest, WithoutDataTableDataEndpointsAreInvalid) {
  loadBody(
      "  <model type=\"source\" id=\"s\"/>\n"
      "  <model type=\"integrator\" id=\"i\"/>\n"
      "  <connection sourcedata=\"obs\" destobj=\"i\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"s\" sourceport=\"out\" destdata=\"sim\"/>\n"
      "  <connection sourcedata=\"obs\" destdata=\"sim\"/>\n"
      "  <connection sourcedata=\"obs\" desttype=\"integrator\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"s\" sourceport=\"out\" destobj=\"i\" destport=\"in\"/>\n");
  EXPECT_EQ(output, invalidKind(4, "data->model") + invalidKind(5, "model->data") +
                        warning(6, "<connection> simply copies data.") +
                        invalidKind(6, "data->data") + invalidKind(7, "data->model_type"));
  EXPECT_EQ(layout->inputLinks.size(), 1u);
  EXPECT_TRUE(layout->outputLinks.empty());
}

// The links made drive a simulation step: links into one input add up, and a
// keyed proportion follows its keys at every step.
TEST_F(ConnectionTest, LinksIntoOneCellSumAndKeysAreReadAtEveryStep) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"source\" id=\"s\"><parameter name=\"area\" value=\"2\"/></model>\n"
      "  <model type=\"integrator\" id=\"i\"><parameter name=\"area\" value=\"6\"/></model>\n"
      "  <model type=\"passthrough\" id=\"p\"/>\n"
      "  <parameters><parameter name=\"rate\" value=\"1\"/></parameters>\n"
      "  <connection sourcedata=\"obs\" destobj=\"p\" destport=\"in\" proportion=\"0.5\"/>\n"
      "  <connection sourcedata=\"sim\" destobj=\"p\" destport=\"in\" proportion=\"0.25\"/>\n"
      "  <connection sourcedata=\"obs\" destobj=\"p\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"p\" sourceport=\"out\" destdata=\"sim\"/>\n"
      "  <connection sourceobj=\"s\" sourceport=\"out\" destobj=\"i\" destport=\"in\" "
      "proportionkey=\"area\"/>\n"
      "  <connection sourceobj=\"i\" sourceport=\"y\" destdata=\"obs\"/>\n"
      "  <initials><initial variable=\"y\" value=\"0\"/></initials>\n");
  ASSERT_EQ(output, "");
  ASSERT_EQ(layout->validity(), 1);
  kOSDataTable* table = layout->dataTable();
  table->setRow(0);
  // Row 0: obs 1, sim 2. The passthrough takes 0.5 obs + 0.25 sim + obs.
  ASSERT_TRUE(layout->solver->solve1Step(0, 1, layout->initialValues));
  EXPECT_DOUBLE_EQ(*table->portForColumn("sim"), 0.5 * 1 + 0.25 * 2 + 1);
  // The integrator took rate 1 times area 6 over area 2 for one time unit.
  EXPECT_DOUBLE_EQ(*table->portForColumn("obs"), 3.0);

  // A new key value changes the proportion of the next step.
  *layout->models[1]->routlet("area") = 12;
  ASSERT_TRUE(layout->solver->solve1Step(1, 2, nullptr));
  EXPECT_DOUBLE_EQ(*table->portForColumn("obs"), 3.0 + 6.0);
}

// Links between data columns alone involve no model: the solver finds no
// root and the layout cannot run.
TEST_F(ConnectionTest, OnlyDataToDataLinksMakeAnInvalidSolver) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <parameters/>\n"
      "  <connection sourcedata=\"obs\" destdata=\"sim\"/>\n"
      "  <connection sourcedata=\"sim\" destdata=\"obs\" proportion=\"2\"/>\n");
  EXPECT_EQ(output, warning(4, "<connection> simply copies data.") +
                        warning(5, "<connection> simply copies data.") + kNoRoot);
  EXPECT_EQ(layout->outputLinks.size(), 2u);
  EXPECT_FALSE(layout->solver->valid());
  EXPECT_EQ(layout->validity(), 0);
}

TEST_F(ConnectionTest, WithoutConnectionsTheSolverIsValidAndEmpty) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"integrator\" id=\"i\"/>\n"
      "  <parameters/>\n");
  EXPECT_EQ(output, "");
  EXPECT_TRUE(layout->inputLinks.empty());
  EXPECT_TRUE(layout->outputLinks.empty());
  EXPECT_TRUE(layout->solver->valid());
  EXPECT_TRUE(layout->solver->modelsInSolvingOrder().empty());
  EXPECT_EQ(layout->validity(), 1);
}

// Two models feeding each other: the solver refuses the loop, and the layout
// is not runnable.
TEST_F(ConnectionTest, FeedbackLoopMakesTheLayoutInvalid) {
  loadBody(
      "  <data src=\"table.txt\"/>\n"
      "  <model type=\"integrator\" id=\"a\"/>\n"
      "  <model type=\"integrator\" id=\"b\"/>\n"
      "  <model type=\"passthrough\" id=\"p\"/>\n"
      "  <parameters/>\n"
      "  <connection sourceobj=\"a\" sourceport=\"y\" destobj=\"b\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"b\" sourceport=\"y\" destobj=\"a\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"a\" sourceport=\"y\" destobj=\"p\" destport=\"in\"/>\n"
      "  <connection sourceobj=\"p\" sourceport=\"out\" destdata=\"sim\"/>\n");
  EXPECT_EQ(output,
            "[Error]: There is circular dependency between models.\n"
            "         Models b and a are parts of a loop.\n"
            "[Error]: Could not create solver.\n");
  EXPECT_EQ(layout->inputLinks.size(), 3u);
  EXPECT_FALSE(layout->solver->valid());
  EXPECT_EQ(layout->validity(), 0);

  // The program refuses to start on it.
  layout.reset();
  ProgramResult program = runLayoutrunner({"layout.xml", "RUN"});
  EXPECT_EQ(program.status, 1);
  EXPECT_EQ(program.output, output + "Model setup is invalid to run.\n");
}
