// Loading the layout file: load failures with the XML library's error line,
// the version rule, the message form of layout problems, validity and the
// model self-test driver.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <filesystem>

#include "LayoutTestFixture.h"
#include "data/kOSDataTable.h"
#include "engine/kOSModelFactory.h"
#include "engine/kOSSolver.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"

namespace {

// The same message appears when the root is not a layout element, because the version check is
// what fails then.
const char kVersionError[] =
    "[Error]: [version] of <layout> not supported (should be above 0.2).\n";

// The state of a layout that read no section at all.
void expectNothingRead(kOSModelLayout& layout) {
  EXPECT_EQ(layout.validity(), 0);
  EXPECT_TRUE(layout.models.empty());
  EXPECT_EQ(layout.dataTable(), nullptr);
  EXPECT_EQ(layout.seriesInterface, nullptr);
  EXPECT_EQ(layout.initialValues, nullptr);
  EXPECT_EQ(layout.solver, nullptr);
  EXPECT_EQ(layout.evaluator(), nullptr);
  EXPECT_EQ(layout.parameters(), nullptr);
  EXPECT_NE(layout.modelFactory, nullptr);
}

}  // namespace

// Each failure prints a fixed first line, then the library's line: file:row (column) error code N,
// a tab, and its description.
TEST_F(LayoutTest, FileThatDoesNotLoadPrintsTheLibraryErrorLine) {
  struct Case {
    const char* name;
    const char* file;
    const char* content;  // null: do not write the file
    const char* errorLine;
  };
  const Case cases[] = {
      {"missing file", "missing.xml", nullptr, "missing.xml:0 (0) error code 2:\tFailed to open file\n"},
      {"empty file", "empty.xml", "", "empty.xml:0 (0) error code 12:\tError document empty.\n"},
      {"end tag missing", "bad.xml", "<layout version=\"0.3\">\n  <model type=\"a\">\n</layout>\n",
       "bad.xml:3 (1) error code 8:\tError reading end tag.\n"},
      {"wrong end tag", "bad.xml", "<layout version=\"0.3\">\n  <model type=\"a\"/>\n  <b></c>\n</layout>\n",
       "bad.xml:3 (6) error code 8:\tError reading end tag.\n"},
      {"broken attribute", "bad.xml", "<layout version=\"0.3\">\n  <model type=\"a\" id=\"x\" <p/>\n</layout>\n",
       "bad.xml:2 (26) error code 6:\tError reading Attributes.\n"},
      {"unterminated value", "bad.xml", "<layout version=\"0.3\">\n  <model type=\"a>\n</layout>\n",
       "bad.xml:2 (10) error code 3:\tError parsing Element.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null content means no file is written, which gives the missing-file case.
    if (c.content != nullptr) writeFile(c.file, c.content);
    load(c.file);
    EXPECT_EQ(output, std::string("[Error]: Failed to load XML model description file.\n") + c.errorLine);
    // layoutFile stays empty when loading fails. In contrast, a file that loads but is refused for
    // its version still records its name.
    EXPECT_EQ(layout->layoutFile, "");
    expectNothingRead(*layout);
  }
}

TEST_F(LayoutTest, DirectoryAsLayoutFileIsAFileThatCannotBeOpened) {
  // The XML library would try to read the directory as a file of absurd size.
  ASSERT_TRUE(std::filesystem::create_directory("layout.d"));
  // The directory is reported like a missing file, with code 2.
  load("layout.d");
  EXPECT_EQ(output,
            "[Error]: Failed to load XML model description file.\n"
            "layout.d:0 (0) error code 2:\tFailed to open file\n");
  expectNothingRead(*layout);
}

TEST_F(LayoutTest, DeviceThatNeverEndsIsLeftToTheLibrary) {
  // The nesting check reads regular files only; reading /dev/zero whole would
  // never end. The library sees a document without content.
  load("/dev/zero");
  EXPECT_EQ(output,
            "[Error]: Failed to load XML model description file.\n"
            "/dev/zero:0 (0) error code 12:\tError document empty.\n");
  expectNothingRead(*layout);
}

TEST_F(LayoutTest, ElementsNestedTooDeeplyAreRefusedBeforeParsing) {
  // Parsing this recursively would overflow the stack.
  const int levels = 100000;
  std::string nested;
  for (int i = 0; i < levels; ++i) nested += "<a>";
  for (int i = 0; i < levels; ++i) nested += "</a>";
  writeFile("deep.xml", layoutXml(nested));
  // The depth check reads the raw text before the library parses it, so the file is refused with a
  // single line naming the limit.
  load("deep.xml");
  EXPECT_EQ(output,
            "[Error]: Failed to load XML model description file.\n"
            "deep.xml: elements are nested more than 10000 levels deep.\n");
  expectNothingRead(*layout);

  // Deep but reasonable nesting, with tags inside comments, CDATA and quoted
  // values that do not count, still loads.
  std::string fine;
  // If the quoted <b> were counted, each level would add two unclosed tags, about 19980 in all,
  // which is past the limit.
  for (int i = 0; i < 9990; ++i) fine += "<a x=\"<b>\">";
  fine += "<!-- <c><c><c> --><![CDATA[<d><d>]]><e/>";
  for (int i = 0; i < 9990; ++i) fine += "</a>";
  writeFile("fine.xml", layoutXml(fine));
  load("fine.xml");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->layoutFile, "fine.xml");
  // A loaded layout without sections still gets initial values.
  EXPECT_NE(layout->initialValues, nullptr);
}

TEST_F(LayoutTest, PlugInsAreLoadedBeforeTheLayoutFileIsOpened) {
  // no_version fails to load, and its message contains "Fail". Only linear ends up registered with
  // the factory.
  installPlugins({"no_version", "linear"});
  load("missing.xml");
  // find("Fail") returns the first match. The plug-in message comes first, so it is the one found,
  // ahead of "Failed to load XML".
  size_t pluginMessage = output.find("Fail");
  size_t layoutMessage = output.find("[Error]: Failed to load XML model description file.");
  ASSERT_NE(pluginMessage, std::string::npos) << output;
  ASSERT_NE(layoutMessage, std::string::npos) << output;
  EXPECT_LT(pluginMessage, layoutMessage);
  EXPECT_EQ(layout->modelFactory->modelTypes(), std::vector<std::string>{"linear"});
}

TEST_F(LayoutTest, VersionRule) {
  installPlugins({"linear"});
  struct Case {
    const char* root;
    bool accepted;
  };
  // 0.2 itself is accepted even though the message says "above". 0.19, negative, empty,
  // non-numeric and nan versions are refused.
  const Case cases[] = {
      {"<layout version=\"0.2\">", true},
      {"<layout version=\"0.3\">", true},
      {"<layout version=\"12\">", true},
      {"<layout version=\"  0.2\">", true},   // leading blanks are skipped
      {"<layout version=\"2.5kg\">", true},   // the library reads the leading number
      {"<layout version=\"0.19\">", false},
      {"<layout version=\"-1\">", false},
      {"<layout>", false},
      {"<layout version=\"\">", false},
      {"<layout version=\"abc\">", false},
      {"<layout version=\"nan\">", false},
      {"<layout Version=\"0.3\">", false},    // attribute names compare exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    writeFile("layout.xml", std::string(c.root) + "\n  <model type=\"linear\" id=\"m\"/>\n</layout>\n");
    load("layout.xml");
    // The file name is recorded whether or not the version is accepted.
    EXPECT_EQ(layout->layoutFile, "layout.xml");
    if (c.accepted) {
      EXPECT_EQ(output, "");
      ASSERT_EQ(layout->models.size(), 1u);
      ASSERT_NE(layout->initialValues, nullptr);
      ASSERT_NE(layout->solver, nullptr);
    } else {
      EXPECT_EQ(output, kVersionError);
      expectNothingRead(*layout);
    }
  }
}

TEST_F(LayoutTest, RootMustBeTheFirstNodeNamedLayout) {
  struct Case {
    const char* name;
    const char* content;
  };
  // A comment whose text is exactly "layout" is taken as the root node and fails the version
  // check. The declaration and the comment "a layout" in the later file are passed over.
  const Case cases[] = {
      {"other root", "<setup version=\"0.3\"/>\n"},
      {"layout below another root", "<setup>\n  <layout version=\"0.3\"/>\n</setup>\n"},
      {"comment named layout first", "<!--layout-->\n<layout version=\"0.3\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("layout.xml", c.content);
    load("layout.xml");
    EXPECT_EQ(output, kVersionError);
    expectNothingRead(*layout);
  }

  // Only the first layout element counts; a second one is never read.
  installPlugins({"linear"});
  // The second layout element lies after the first root has closed, and its model "second" never
  // appears.
  writeFile("layout.xml",
            "<?xml version=\"1.0\"?>\n<!-- a layout -->\n<layout version=\"0.3\">\n"
            "  <model type=\"linear\" id=\"first\"/>\n</layout>\n"
            "<layout version=\"0.3\">\n  <model type=\"linear\" id=\"second\"/>\n</layout>\n");
  load("layout.xml");
  EXPECT_EQ(output, "");
  ASSERT_EQ(layout->models.size(), 1u);
  EXPECT_EQ(layout->models[0]->modelId(), "first");
}

TEST_F(LayoutTest, LayoutWithoutSectionsHasInitialValuesButValidityZero) {
  // An empty body still creates empty initial values and a valid solver. No table, no evaluator
  // and no named distribution exist, not even for an empty name.
  loadBody("");
  EXPECT_EQ(output, "");
  EXPECT_EQ(layout->validity(), 0);
  ASSERT_NE(layout->initialValues, nullptr);
  EXPECT_TRUE(layout->initialValues->defaults().empty());
  ASSERT_NE(layout->solver, nullptr);
  EXPECT_TRUE(layout->solver->valid());
  EXPECT_EQ(layout->dataTable(), nullptr);
  EXPECT_EQ(layout->evaluator(), nullptr);
  EXPECT_EQ(layout->distributionForName("prior"), nullptr);
  EXPECT_EQ(layout->distributionForName(""), nullptr);
}

TEST_F(LayoutTest, PrintErrorLineForm) {
  loadBody("");
  TiXmlDocument document;
  // The two line feeds after <a> put <b> on row 3, which the prefixed cases show.
  document.Parse("<a>\n\n  <b/>\n</a>\n");
  TiXmlElement* element = document.FirstChildElement("a")->FirstChildElement("b");
  ASSERT_NE(element, nullptr);

  struct Case {
    const char* message;
    bool withElement;
    int level;
    const char* expected;
  };
  // A level of 1 or more prints [Error] and a level of 0 or below prints [Warning]. The message is
  // printed as given with a line feed added, so a trailing line feed doubles and % sequences are
  // not expanded.
  const Case cases[] = {
      {"Something is wrong.", false, 1, "[Error]: Something is wrong.\n"},
      {"Something is wrong.", false, 2, "[Error]: Something is wrong.\n"},
      {"Something is odd.", false, 0, "[Warning]: Something is odd.\n"},
      {"Something is odd.", false, -3, "[Warning]: Something is odd.\n"},
      {"Something is wrong.", true, 1, "[Error]: layout.xml:3 Something is wrong.\n"},
      {"Something is odd.", true, 0, "[Warning]: layout.xml:3 Something is odd.\n"},
      {"Ends in a line feed.\n", true, 0, "[Warning]: layout.xml:3 Ends in a line feed.\n\n"},
      {"Ends in a line feed.\n", false, 1, "[Error]: Ends in a line feed.\n\n"},
      {"", false, 1, "[Error]: \n"},
      {"100% %s %d", false, 1, "[Error]: 100% %s %d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Capture is scoped to each case so that release returns only this call's output.
    StdoutCapture capture;
    layout->printError(c.message, c.withElement ? element : nullptr, c.level);
    EXPECT_EQ(capture.release(), c.expected);
  }
}

TEST_F(LayoutTest, ValidityNeedsTableWithRowsSolverStoreAndInitialValues) {
  installPlugins({"linear"});
  writeFile("table.txt", "time q\n0 1\n1 2\n");
  // The table's first column, time, will serve as the time field when it is selected by index 0.
  loadBody("  <model type=\"linear\" id=\"m\"/>\n  <data src=\"table.txt\"/>\n");
  EXPECT_EQ(output, "");
  // Everything but the parameter store.
  EXPECT_EQ(layout->validity(), 0);

  // Only the parameter store was missing, so setting it raises validity to 1.
  layout->parameterManager = new kOSParameterManager();
  EXPECT_EQ(layout->validity(), 1);
  // No evaluator: level 2 is out of reach.
  EXPECT_EQ(layout->evaluator(), nullptr);

  // Without a time column the table is not runnable.
  layout->dataTable()->setTField("nosuch");
  EXPECT_EQ(layout->validity(), 0);
  layout->dataTable()->setTField(0);
  EXPECT_EQ(layout->validity(), 1);

  // Without initial values neither.
  kOSInitialValues* values = layout->initialValues;
  // The pointer is kept so it can be restored, and validity returns to 1.
  layout->initialValues = nullptr;
  EXPECT_EQ(layout->validity(), 0);
  layout->initialValues = values;
  EXPECT_EQ(layout->validity(), 1);
}

TEST_F(LayoutTest, VerifyStopsAtTheFirstModelThatFails) {
  installPlugins({"writer", "linear"});
  // The writer changes its own input, which its self-test reports; the linear
  // model after it would warn about its parameter a if it were tested.
  loadBody(
      "  <model type=\"linear\" id=\"first\"><parameter name=\"a\" value=\"1\"/></model>\n"
      "  <model type=\"writer\" id=\"w\"/>\n"
      "  <model type=\"linear\" id=\"last\"/>\n"
      "  <model type=\"writer\" id=\"w2\"/>\n");
  ASSERT_EQ(output, "");
  ASSERT_EQ(layout->models.size(), 4u);
  StdoutCapture capture;
  EXPECT_FALSE(layout->verify());
  EXPECT_EQ(capture.release(),
            "Diagnosing models...\n"
            "[Error]: writer changes the value in input container in.\n"
            "Verification failed.\n");
}

TEST_F(LayoutTest, VerifyPassesSoundModelsAndALayoutWithoutModels) {
  // With no models there is nothing to diagnose, and verification passes.
  loadBody("");
  {
    StdoutCapture capture;
    EXPECT_TRUE(layout->verify());
    EXPECT_EQ(capture.release(), "Diagnosing models...\nPassed\n");
  }

  installPlugins({"linear", "decay"});
  // Both models get their parameter, so neither self-test reports anything.
  loadBody(
      "  <model type=\"linear\" id=\"a\"><parameter name=\"a\" value=\"2\"/></model>\n"
      "  <model type=\"decay\" id=\"d\"><parameter name=\"k\" value=\"0.5\"/></model>\n");
  ASSERT_EQ(output, "");
  StdoutCapture capture;
  EXPECT_TRUE(layout->verify());
  EXPECT_EQ(capture.release(), "Diagnosing models...\nPassed\n");
}
