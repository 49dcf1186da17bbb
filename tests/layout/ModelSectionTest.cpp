// The model section (models made through the plug-ins, with ids, attributes
// and their own parameter values) and the initial-value section.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"

namespace {

// The value of a model's readable port (state variable, input or parameter).
double port(kOSModel* model, const std::string& name) {
  double* cell = model->routlet(name);
  return cell != nullptr ? *cell : -999.0;
}

}  // namespace

TEST_F(LayoutTest, ModelElementMessages) {
  installPlugins({"linear"});
  struct Case {
    const char* element;
    const char* expected;
    int models;
  };
  const Case cases[] = {
      {"<model type=\"linear\" id=\"m\"/>", "", 1},
      {"<model id=\"m\"/>",
       "[Error]: layout.xml:2 <model> does not have a [type] attribute.\n"
       "[Error]: layout.xml:2 Invalid <model> node.\n",
       0},
      {"<model type=\"linear\"/>",
       "[Warning]: layout.xml:2 <model> does not have an [id] attribute.\n\n", 1},
      {"<model/>",
       "[Error]: layout.xml:2 <model> does not have a [type] attribute.\n"
       "[Warning]: layout.xml:2 <model> does not have an [id] attribute.\n\n"
       "[Error]: layout.xml:2 Invalid <model> node.\n",
       0},
      {"<model type=\"nosuch\" id=\"m\"/>",
       "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n", 0},
      {"<model type=\"Linear\" id=\"m\"/>",
       "[Error]: Cannot create model \"Linear\" becuse it is of unknown type.\n", 0},
      {"<model type=\"nosuch\"/>",
       "[Warning]: layout.xml:2 <model> does not have an [id] attribute.\n\n"
       "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n",
       0},
      // An empty type passes the attribute check and fails in the factory.
      {"<model type=\"\" id=\"m\"/>",
       "[Error]: Cannot create model \"\" becuse it is of unknown type.\n", 0},
      {"<model type=\"linear\" id=\"\"/>",
       "[Warning]: layout.xml:2 <model> has an empty [id] attribute.\n", 1},
      // The empty-id warning comes only for a model that is made.
      {"<model type=\"nosuch\" id=\"\"/>",
       "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    loadBody(std::string("  ") + c.element + "\n");
    EXPECT_EQ(output, c.expected);
    ASSERT_EQ(static_cast<int>(layout->models.size()), c.models);
    if (c.models == 1) {
      EXPECT_EQ(layout->models[0]->modelType(), "linear");
    }
    EXPECT_EQ(layout->validity(), 0);
  }
}

TEST_F(LayoutTest, ModelsKeepLayoutOrderAndRepeatedIdsAreReported) {
  installPlugins({"linear", "decay"});
  loadBody(
      "  <model type=\"linear\" id=\"m\"/>\n"   // 2
      "  <model type=\"decay\" id=\"m\"/>\n"    // 3: same id
      "  <model type=\"decay\" id=\"M\"/>\n"    // 4: ids compare exactly
      "  <model type=\"nosuch\" id=\"x\"/>\n"   // 5: never made
      "  <model type=\"linear\" id=\"x\"/>\n"   // 6: so x is free
      "  <model type=\"linear\"/>\n"            // 7
      "  <model type=\"linear\"/>\n"            // 8: a missing id only warns once
      "  <model type=\"decay\" id=\"\"/>\n"     // 9
      "  <model type=\"decay\" id=\"\"/>\n"     // 10: an empty id is no repetition
      "  <model type=\"linear\" id=\"m\"/>\n"); // 11
  EXPECT_EQ(output,
            "[Warning]: layout.xml:3 This [id] has been already used for another <model>.\n"
            "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n"
            "[Warning]: layout.xml:7 <model> does not have an [id] attribute.\n\n"
            "[Warning]: layout.xml:8 <model> does not have an [id] attribute.\n\n"
            "[Warning]: layout.xml:9 <model> has an empty [id] attribute.\n"
            "[Warning]: layout.xml:10 <model> has an empty [id] attribute.\n"
            "[Warning]: layout.xml:11 This [id] has been already used for another <model>.\n");
  std::vector<std::string> ids, types;
  for (kOSModel* model : layout->models) {
    ids.push_back(model->modelId());
    types.push_back(model->modelType());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"m", "m", "M", "x", "", "", "", "", "m"}));
  EXPECT_EQ(types, (std::vector<std::string>{"linear", "decay", "decay", "linear", "linear",
                                             "linear", "decay", "decay", "linear"}));
}

TEST_F(LayoutTest, ModelParametersAreAppliedInByteOrderOfTheirNames) {
  installPlugins({"recorder"});
  // The recorder appends each value it is given as a digit to its trace, so
  // trace 12 means B (1) was set before a (2): "B" sorts before "a".
  loadBody(
      "  <model type=\"recorder\" id=\"aFirst\">\n"
      "    <parameter name=\"a\" value=\"2\"/>\n"
      "    <parameter name=\"B\" value=\"1\"/>\n"
      "  </model>\n"
      "  <model type=\"recorder\" id=\"bFirst\">\n"
      "    <parameter name=\"B\" value=\"1\"/>\n"
      "    <parameter name=\"a\" value=\"2\"/>\n"
      "  </model>\n"
      "  <model type=\"recorder\" id=\"repeated\">\n"
      "    <parameter name=\"a\" value=\"5\"/>\n"
      "    <parameter name=\"B\" value=\"3\"/>\n"
      "    <parameter name=\"a\" value=\"2\"/>\n"
      "  </model>\n"
      "  <model type=\"recorder\" id=\"skipped\">\n"
      "    <parameter name=\"a\"/>\n"
      "    <parameter value=\"4\"/>\n"
      "    <parameter name=\"B\" value=\"x4\"/>\n"
      "    <parameter name=\"a\" value=\"7\"/>\n"
      "  </model>\n");
  EXPECT_EQ(output, "");
  ASSERT_EQ(layout->models.size(), 4u);
  struct Expected {
    double trace, B, a;
  };
  const Expected expected[] = {{12, 1, 2}, {12, 1, 2}, {32, 3, 2}, {7, 0, 7}};
  for (size_t i = 0; i < 4; ++i) {
    kOSModel* model = layout->models[i];
    SCOPED_TRACE(model->modelId());
    EXPECT_EQ(port(model, "trace"), expected[i].trace);
    EXPECT_EQ(model->valueForParam("B"), expected[i].B);
    EXPECT_EQ(model->valueForParam("a"), expected[i].a);
  }
}

TEST_F(LayoutTest, ModelParameterValuesAreReadAsTheLibraryReadsNumbers) {
  installPlugins({"linear"});
  loadBody(
      "  <model type=\"linear\" id=\"unit\"><parameter name=\"a\" value=\"2.5kg\"/></model>\n"
      "  <model type=\"linear\" id=\"sci\"><parameter name=\"a\" value=\" -1e-3\"/></model>\n"
      "  <model type=\"linear\" id=\"none\"><parameter name=\"a\" value=\"kg\"/></model>\n"
      "  <model type=\"linear\" id=\"other\"><parameter name=\"b\" value=\"3\"/></model>\n");
  EXPECT_EQ(output, "");
  ASSERT_EQ(layout->models.size(), 4u);
  EXPECT_EQ(layout->models[0]->valueForParam("a"), 2.5);
  EXPECT_EQ(layout->models[1]->valueForParam("a"), -1e-3);
  // Not set: the model's own default stays.
  EXPECT_EQ(layout->models[2]->valueForParam("a"), 1.0);
  // A name the model does not declare changes none of its members.
  EXPECT_EQ(layout->models[3]->valueForParam("a"), 1.0);
}

TEST_F(LayoutTest, ModelAttributesInDocumentOrder) {
  installPlugins({"linear"});
  loadBody(
      "  <model type=\"linear\" id=\"m\">\n"
      "    <attribute>soil</attribute>\n"
      "    <attribute/>\n"
      "    <parameter name=\"a\" value=\"1\"/>\n"
      "    <attribute>  deep   layer </attribute>\n"
      "    <attribute><inner/>text</attribute>\n"
      "    <attribute>soil</attribute>\n"
      "  </model>\n"
      "  <model type=\"linear\" id=\"plain\"/>\n");
  EXPECT_EQ(output, "");
  ASSERT_EQ(layout->models.size(), 2u);
  // White space is condensed by the XML library; an element whose first child
  // is no text counts as one without text.
  EXPECT_EQ(layout->models[0]->modelAttributes(),
            (std::vector<std::string>{"soil", "", "deep layer", "", "soil"}));
  EXPECT_TRUE(layout->models[1]->modelAttributes().empty());
}

TEST_F(LayoutTest, InitialValues) {
  loadBody(
      "  <initials>\n"
      "    <initial variable=\"c\" value=\"1.5\"/>\n"            // 3: default
      "    <initial variable=\"c\" value=\"2\" model=\"m1\"/>\n"  // 4
      "    <initial variable=\"d\" value=\"3\" model=\"\"/>\n"    // 5: default
      "    <initial value=\"4\" model=\"m1\"/>\n"                 // 6
      "    <initial variable=\"e\"/>\n"                           // 7
      "    <initial variable=\"e\" value=\"abc\"/>\n"             // 8
      "    <initial/>\n"                                          // 9
      "    <initial variable=\"c\" value=\"7\"/>\n"               // 10: replaces 1.5
      "    <initial variable=\"c\" value=\"8\" model=\"m1\"/>\n"  // 11: replaces 2
      "    <initial variable=\"f\" value=\"2.5kg\" model=\"nobody\"/>\n"
      "  </initials>\n"
      "  <initials>\n"
      "    <initial variable=\"z\" value=\"9\"/>\n"
      "  </initials>\n");
  // Without models no variable is a state variable of its models.
  const auto unknown = [](int line) {
    return "[Warning]: layout.xml:" + std::to_string(line) +
           " The [variable] of <initial> names no state variable of its models; ignored.\n";
  };
  EXPECT_EQ(output,
            unknown(3) + unknown(4) + unknown(5) +
                "[Error]: layout.xml:6 <initial> does not have a [variable] attribute.\n"
                "[Error]: layout.xml:7 <initial> does not have a [value] attribute.\n"
                "[Error]: layout.xml:8 <initial> does not have a [value] attribute.\n"
                "[Error]: layout.xml:9 <initial> does not have a [variable] attribute.\n"
                "[Error]: layout.xml:9 <initial> does not have a [value] attribute.\n" +
                unknown(10) + unknown(11) + unknown(12));
  kOSInitialValues* values = layout->initialValues;
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->defaults(), (std::map<std::string, double>{{"c", 7.0}, {"d", 3.0}}));
  EXPECT_EQ(values->modelValues(),
            (std::map<std::string, std::map<std::string, double>>{{"m1", {{"c", 8.0}}},
                                                                  {"nobody", {{"f", 2.5}}}}));
  // No parameters section: there is no store to consult.
  EXPECT_EQ(values->parameterManager(), nullptr);
  EXPECT_EQ(layout->validity(), 0);
}

// An initial value whose variable no model it applies to has as a state
// variable (plain or step-averaged) is a slip that would leave the state at
// 0 unseen: one warning at its element; the value is still stored.
TEST_F(LayoutTest, InitialValueForNoStateVariableIsTold) {
  installPlugins({"linear", "decay"});
  const std::string models =
      "  <model type=\"linear\" id=\"m1\"/>\n"  // y
      "  <model type=\"decay\" id=\"d1\"/>\n";  // c, loss (step-averaged); parameter k
  const std::string warning =
      "[Warning]: layout.xml:5 The [variable] of <initial> names no state variable of its "
      "models; ignored.\n";
  struct Case {
    const char* attributes;
    bool told;
  };
  const Case cases[] = {
      {"variable=\"y\"", false},
      {"variable=\"c\"", false},
      {"variable=\"loss\"", false},
      {"variable=\"y\" model=\"m1\"", false},
      {"variable=\"c\" model=\"\"", false},
      {"variable=\"c\" model=\"m1\"", true},     // a state of another model
      {"variable=\"y\" model=\"nobody\"", true}, // no model has the id
      {"variable=\"Y\"", true},                  // names compare exactly
      {"variable=\"k\"", true},                  // a parameter, not a state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    loadBody(models + "  <initials>\n    <initial " + c.attributes +
             " value=\"1\"/>\n  </initials>\n");
    EXPECT_EQ(output, c.told ? warning : "");
    EXPECT_EQ(layout->initialValues->defaults().size() + layout->initialValues->modelValues().size(),
              1u);
  }
}

TEST_F(LayoutTest, InitialValuesExistWithoutInitialsSection) {
  loadBody("  <initial variable=\"c\" value=\"1\"/>\n");
  EXPECT_EQ(output, "");
  ASSERT_NE(layout->initialValues, nullptr);
  EXPECT_TRUE(layout->initialValues->defaults().empty());
  EXPECT_TRUE(layout->initialValues->modelValues().empty());
}
