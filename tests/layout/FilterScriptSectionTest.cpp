// The filter and script sections: moving-window filters over the data table
// and the external scripts run before and after every simulation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LayoutTestFixture.h"
#include "data/kOSFilter.h"
#include "evaluation/kOSEvaluator.h"

namespace {

// The header gives the field names that the filters and the comparison refer to. A source field
// outside it, such as obx, is refused.
const char kTable[] = "t sim obs smooth\n0 1 1 0\n1 2 2 0\n2 3 4 0\n";
// Line 2 of the layout file.
const char kData[] = "  <data src=\"data.txt\" timecol=\"t\"/><parameters/>\n";
// A comparison, so that the layout has an evaluator.
const char kEvaluation[] =
    "  <evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/></evaluation>\n";

// The command strings of scripts in list order.
std::vector<std::string> commands(const std::vector<kOSScript>& scripts) {
  // The command strings are collected into a vector so that a failed comparison prints both whole
  // lists in order.
  std::vector<std::string> result;
  for (const kOSScript& script : scripts) result.push_back(script.commandString());
  return result;
}

// Every attribute is present, and the file names in.txt, out.txt and p.txt are not files the
// layout reads. So a script built here draws no message, and the tests can vary only the command,
// the phase and the order.
std::string scriptElement(const std::string& command, const std::string& phase, const std::string& order) {
  return "  <script command=\"" + command + "\" phase=\"" + phase +
         "\" inputtable=\"in.txt\" outputtable=\"out.txt\" inputparams=\"p.txt\" order=\"" + order +
         "\"/>\n";
}

class FilterScriptSectionTest : public LayoutTest {
protected:
  // The base setup runs first. Then every test finds data.txt, which kData names as its source.
  void SetUp() override {
    LayoutTest::SetUp();
    writeFile("data.txt", kTable);
  }
};

}  // namespace

TEST_F(FilterScriptSectionTest, CompleteFiltersInDocumentOrder) {
  loadBody(std::string(kData) +
           "  <filters>\n"
           "    <filter sourcedata=\"obs\" destdata=\"smooth\" function=\"average\" length=\"3.7\" "
           "center=\"1\"/>\n"
           "    <filter sourcedata=\"sim\" destdata=\"sim\" function=\"max\" length=\"2\" center=\" 0\"/>\n"
           "  </filters>\n"
           "  <filters>\n"
           "    <filter sourcedata=\"obs\" destdata=\"obs\" function=\"sum\" length=\"2\" center=\"0\"/>\n"
           "  </filters>\n" +
           kEvaluation);
  EXPECT_EQ(output, "");
  // Only the first filters element counts.
  ASSERT_EQ(layout->filters.size(), 2u);
  const kOSFilter* first = layout->filters[0];
  EXPECT_EQ(first->srcField(), "obs");
  EXPECT_EQ(first->destField(), "smooth");
  EXPECT_EQ(first->statisticName(), "average");
  EXPECT_EQ(first->length(), 3);  // 3.7 reads as 3
  EXPECT_EQ(first->center(), 1);
  EXPECT_EQ(layout->filters[1]->statisticName(), "max");
  // The evaluator applies the same filters.
  ASSERT_NE(layout->evaluator(), nullptr);
  // The two vectors hold pointers, so equality means the evaluator holds the very same filter
  // objects, not copies.
  EXPECT_EQ(layout->evaluator()->filters, layout->filters);
}

TEST_F(FilterScriptSectionTest, FilterProblems) {
  struct Case {
    const char* name;
    const char* attributes;  // of the filter on line 4
    const char* messages;
  };
  const Case cases[] = {
      {"no length, no function", "sourcedata=\"obs\" destdata=\"smooth\" center=\"0\"",
       "[Error]: layout.xml:4 <filter> does not have a [length] attribute.\n"
       "[Error]: layout.xml:4 <filter> does not have a [function] attribute.\n"},
      {"nothing", "",
       "[Error]: layout.xml:4 <filter> does not have a [sourcedata] attribute.\n"
       "[Error]: layout.xml:4 <filter> does not have a [destdata] attribute.\n"
       "[Error]: layout.xml:4 <filter> does not have a [length] attribute.\n"
       "[Error]: layout.xml:4 <filter> does not have a [center] attribute.\n"
       "[Error]: layout.xml:4 <filter> does not have a [function] attribute.\n"},
      {"length no number", "sourcedata=\"obs\" destdata=\"smooth\" function=\"sum\" length=\"x\" center=\"0\"",
       "[Error]: layout.xml:4 <filter> does not have a [length] attribute.\n"},
      // The setters report; the reader stops at the first refusal, so the
      // negative center is never looked at.
      {"zero length", "sourcedata=\"obs\" destdata=\"smooth\" function=\"sum\" length=\"0\" center=\"-1\"",
       "[Error]: Filter window length cannot be smaller than 1 (0 specified).\n"},
      {"negative center", "sourcedata=\"obs\" destdata=\"smooth\" function=\"sum\" length=\"2\" center=\"-1\"",
       "[Error]: Filter window center index cannot be smaller than 0 (-1 specified).\n"},
      {"function names are exact", "sourcedata=\"obs\" destdata=\"smooth\" function=\"Average\" length=\"2\" center=\"0\"",
       "[Error]: Cannot set filter type to \"Average\": unknown function. Reverting to default (copy).\n"},
      {"unknown source column", "sourcedata=\"obx\" destdata=\"smooth\" function=\"sum\" length=\"2\" center=\"0\"",
       "[Error]: Cannot set filter source field: data table has no field called \"obx\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(std::string(kData) + "  <filters>\n    <filter " + c.attributes +
             "/>\n    <filter sourcedata=\"sim\" destdata=\"smooth\" function=\"min\" length=\"1\" "
             "center=\"0\"/>\n  </filters>\n");
    // A length that is not a number is reported as a missing attribute, not as a bad value. The
    // missing attributes are listed in a fixed order: sourcedata, destdata, length, center,
    // function.
    EXPECT_EQ(output, c.messages);
    // The later filter is still read.
    ASSERT_EQ(layout->filters.size(), 1u);
    // The min filter has length 1 and center 0, so the smallest window and the first center index
    // are both accepted.
    EXPECT_EQ(layout->filters[0]->statisticName(), "min");
  }
}

TEST_F(FilterScriptSectionTest, FiltersWithoutDataTable) {
  // There is no data element, so the filter gets no table. The source field then cannot be
  // checked, and the filter is dropped after a warning and an error.
  loadBody(
      "  <filters>\n"
      "    <filter sourcedata=\"obs\" destdata=\"smooth\" function=\"sum\" length=\"2\" center=\"0\"/>\n"
      "  </filters>\n");
  EXPECT_EQ(output,
            "[Warning]: Setting the data table reference of filter to NULL.\n"
            "[Error]: Cannot set filter source field: no data table was specified.\n");
  EXPECT_TRUE(layout->filters.empty());
}

TEST_F(FilterScriptSectionTest, ScriptsSortedByUnsignedOrderWithinTheirPhase) {
  // The phase is matched regardless of case, since PRE and Post are accepted. The order is read as
  // an unsigned whole number, so 7.9 becomes 7. The during script draws no message and lands in
  // neither list. Sorting is numeric: pre2, pre7, pre10, although pre10 would sort first as text.
  loadBody(std::string(kData) + scriptElement("pre10", "pre", "10") +
           scriptElement("post-1", "post", "-1") + scriptElement("pre2", "PRE", "2") +
           scriptElement("post0", "Post", "0") + scriptElement("pre7", "pre", "7.9") +
           scriptElement("during", "during", "1") + scriptElement("post5", "post", "5") +
           kEvaluation);
  EXPECT_EQ(output, "");
  EXPECT_EQ(commands(layout->preScripts), (std::vector<std::string>{"pre2", "pre7", "pre10"}));
  // A negative order is a very large key and runs last.
  EXPECT_EQ(commands(layout->postScripts), (std::vector<std::string>{"post0", "post5", "post-1"}));
  // 4294967295 is 2^32 - 1, which is -1 read as an unsigned 32-bit number.
  EXPECT_EQ(layout->postScripts[2].orderValue(), 4294967295u);
  const kOSScript& script = layout->preScripts[0];
  // The names are seen from the layout's side. inputtable is the table exported to the script,
  // outputtable is imported back from it, and inputparams is the exported parameter file.
  EXPECT_EQ(script.exportTableNameString(), "in.txt");
  EXPECT_EQ(script.importTableNameString(), "out.txt");
  EXPECT_EQ(script.exportParametersNameString(), "p.txt");
  // The evaluator runs copies of the same lists.
  ASSERT_NE(layout->evaluator(), nullptr);
  // Only the command strings are compared, because the evaluator holds separate script objects.
  EXPECT_EQ(commands(layout->evaluator()->preScripts), commands(layout->preScripts));
  EXPECT_EQ(commands(layout->evaluator()->postScripts), commands(layout->postScripts));
}

TEST_F(FilterScriptSectionTest, ScriptProblems) {
  struct Case {
    const char* name;
    const char* attributes;
    std::vector<std::string> messages;  // before "ignored due to errors"
  };
  const Case cases[] = {
      {"no order", "command=\"c\" phase=\"pre\" inputtable=\"a\" outputtable=\"b\" inputparams=\"p\"",
       {"<script> should have an [order] attribute."}},
      {"order no number", "command=\"c\" phase=\"pre\" inputtable=\"a\" outputtable=\"b\" inputparams=\"p\" order=\"x\"",
       {"<script> should have an [order] attribute."}},
      {"no command, no order", "phase=\"pre\" inputtable=\"a\" outputtable=\"b\" inputparams=\"p\"",
       {"<script> must have a [command] attribute.", "<script> should have an [order] attribute."}},
      {"nothing", "",
       {"<script> must have a [command] attribute.", "<script> must have a [phase] attribute.",
        "<script> should have an [inputtable] attribute.",
        "<script> should have an [outputtable] attribute.",
        "<script> should have an [inputparams] attribute.",
        "<script> should have an [order] attribute."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(std::string(kData) + "  <script " + c.attributes + "/>\n" + scriptElement("ok", "pre", "1"));
    std::string expected;
    // Attributes marked "must" and "should" both drop the script. The messages follow the order
    // command, phase, inputtable, outputtable, inputparams, order, and then the closing "ignored"
    // line.
    for (const std::string& message : c.messages) expected += "[Error]: layout.xml:3 " + message + "\n";
    expected += "[Error]: layout.xml:3 <script> ignored due to errors.\n";
    EXPECT_EQ(output, expected);
    EXPECT_EQ(commands(layout->preScripts), (std::vector<std::string>{"ok"}));
  }

  // Empty strings are accepted here; the script fails when it runs.
  loadBody(std::string(kData) + scriptElement("", "pre", "1"));
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->preScripts.size(), 1u);
}

// A script's input table and parameter file are written before every run:
// one naming a file the layout reads would replace it, so the script is
// refused and the file stays as it was.
TEST_F(FilterScriptSectionTest, ScriptsThatWouldOverwriteAnInputAreRefused) {
  struct Case {
    const char* name;
    const char* inputTable;
    const char* inputParameters;
    const char* refused;  // the path named in the message
  };
  const Case cases[] = {
      {"table over the data file", "data.txt", "p.txt", "data.txt"},
      {"table over the data file, other spelling", "./data.txt", "p.txt", "./data.txt"},
      {"parameters over the layout", "in.txt", "layout.xml", "layout.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadBody(std::string(kData) + "  <script command=\"true\" phase=\"pre\" inputtable=\"" +
             c.inputTable + "\" outputtable=\"out.txt\" inputparams=\"" + c.inputParameters +
             "\" order=\"1\"/>\n" + scriptElement("ok", "post", "1"));
    // The message repeats the path as written. ./data.txt is refused like data.txt, so the match
    // is not plain string equality.
    EXPECT_EQ(output, std::string("[Error]: \"") + c.refused +
                          "\" is an input file and is not overwritten.\n"
                          "[Error]: layout.xml:3 <script> ignored due to errors.\n");
    EXPECT_TRUE(layout->preScripts.empty());
    EXPECT_EQ(commands(layout->postScripts), (std::vector<std::string>{"ok"}));
  }
  // Several loads with refused scripts ran, yet the data file still holds its original table.
  EXPECT_EQ(readFile("data.txt"), kTable);

  // Reading the table back from the data file overwrites nothing.
  loadBody(std::string(kData) +
           "  <script command=\"true\" phase=\"pre\" inputtable=\"in.txt\" "
           "outputtable=\"data.txt\" inputparams=\"p.txt\" order=\"1\"/>\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->preScripts.size(), 1u);
}

TEST_F(FilterScriptSectionTest, TabDelimitedParametersSwitch) {
  struct Case {
    const char* attribute;
    bool tabForm;
  };
  // Only "TRUE" and "1" switch to the tab form. "yes", an empty value or no attribute leave it
  // off, and none of them draws a message.
  const Case cases[] = {{" tabdelimitedparameters=\"TRUE\"", true},
                        {" tabdelimitedparameters=\"1\"", true},
                        {" tabdelimitedparameters=\"yes\"", false},
                        {" tabdelimitedparameters=\"\"", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    loadBody(std::string(kData) +
             "  <script command=\"c\" phase=\"post\" inputtable=\"a\" outputtable=\"b\" "
             "inputparams=\"p\" order=\"1\"" +
             c.attribute + "/>\n");
    EXPECT_EQ(output, "");
    ASSERT_EQ(layout->postScripts.size(), 1u);
    EXPECT_EQ(layout->postScripts[0].exportsTabDelimitedParameters(), c.tabForm);
  }
}
