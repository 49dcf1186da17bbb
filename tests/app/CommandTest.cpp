// The command interpreter on a loaded layout: validity levels, the numeric
// checks, the steps of each row and their replies. The layout is loaded in
// this process, so the tests can look into it after a command.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/kOSModelLayout.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"
#include "LayoutFixtures.h"

namespace {

using namespace layoutfixtures;

class Commands : public TempDirTest {
protected:
  void load(const std::string& layout) {
    installPlugins({"linear", "writer", "decay", "integrator"});
    writeFile("data.txt", kData);
    writeFile("layout.xml", layout);
    StdoutCapture quiet;
    setup = new kOSModelLayout("layout.xml");
  }

  void TearDown() override {
    {
      StdoutCapture quiet;
      delete setup;
    }
    setup = nullptr;
    TempDirTest::TearDown();
  }

  // Sends one request and keeps what the command printed in printed_.
  std::string send(const std::string& request) {
    StdoutCapture capture;
    std::string reply = processcmd(request);
    printed_ = capture.release();
    return reply;
  }

  std::string printed_;
};

TEST_F(Commands, RowsWithALevelRefuseALayoutBelowIt) {
  load(kInvalidLayout);
  ASSERT_EQ(setup->validity(), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"@RUN|out.txt\n", "@Model layout is not valid for RUN.\n"},
      {"@RUN|p.txt|out.txt\n", "@Model layout is not valid for RUN.\n"},
      // RUN_VESTRA names RUN in its refusal.
      {"@RUN_VESTRA|p.txt|out.txt\n", "@Model layout is not valid for RUN.\n"},
      {"@SENS_LOC|y_sim|out.txt\n", "@Model layout is not valid for SENS_LOC.\n"},
      // The level is asked before the numbers are checked.
      {"@SENS_REG|y_sim|0|out.txt|1\n", "@Model layout is not valid for SENS_REG.\n"},
      {"@CAL|out.txt\n", "@Model layout is not valid for CAL.\n"},
      {"@EVAL\n", "@Model layout is not valid for EVAL.\n"},
      // A wrong count is refused before the level is asked.
      {"@RUN|p.txt|out.txt|x\n", "@I don't understand your command (\"@RUN|p.txt|out.txt|x\n\")\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.first), c.second) << c.first;
    EXPECT_EQ(printed_, "") << c.first;
  }
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(Commands, InfoDescribesAUnitOrAType) {
  // A unit whose id is also a type name is described as the unit.
  load(evaluableLayout("  <model type=\"integrator\" id=\"decay\"/>\n"));
  struct Case {
    std::string name;
    std::string output;
  };
  const Case cases[] = {
      {"m1",
       "*** Properties of unit \"m1\" ***\n"
       "\tType:        linear\n"
       "\tInputs:      \n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  a\n"},
      {"decay",
       "*** Properties of unit \"decay\" ***\n"
       "\tType:        integrator\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  area\n"},
      {"integrator",
       "*** Properties of type \"integrator\" ***\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  area\n"},
      {"writer",
       "*** Properties of type \"writer\" ***\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  \n"},
      {"nosuch",
       "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n"
       "[Error]: \"nosuch\" is neither a unit ID nor a type name.\n"},
      // Ids and type names compare exactly.
      {"M1",
       "[Error]: Cannot create model \"M1\" becuse it is of unknown type.\n"
       "[Error]: \"M1\" is neither a unit ID nor a type name.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send("@INFO|" + c.name + "\n"), "@INFO completed.\n") << c.name;
    EXPECT_EQ(printed_, c.output) << c.name;
  }
}

TEST_F(Commands, InfoListsPlainAndStepAveragedVariablesApart) {
  load(kInvalidLayout);  // INFO asks no validity level
  EXPECT_EQ(send("@INFO|decay\n"), "@INFO completed.\n");
  EXPECT_EQ(printed_,
            "*** Properties of type \"decay\" ***\n"
            "\tInputs:      \n"
            "\tVariables:   c\n"
            "\tFluxes:      loss\n"
            "\tParameters:  k\n");
}

}  // namespace
