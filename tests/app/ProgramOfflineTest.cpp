// The real program on a layout: the refusal of a layout that cannot run, the
// layout graph written after every load that can, offline mode, and the
// layout alone (server mode).
#include <gtest/gtest.h>

#include <string>

#include "support/GraphvizCheck.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"
#include "LayoutFixtures.h"

namespace {

using namespace layoutfixtures;

class ProgramOffline : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear", "writer", "integrator", "passthrough"});
    writeFile("data.txt", kData);
  }

  static bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

TEST_F(ProgramOffline, ALayoutThatCannotRunIsRefused) {
  writeFile("layout.xml", kInvalidLayout);
  ProgramResult result = runLayoutrunner({"layout.xml", "RUN", "out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(endsWith(result.output, "Model setup is invalid to run.\n")) << result.output;
  EXPECT_EQ(result.output.find("Offline mode"), std::string::npos);
  EXPECT_FALSE(fileExists("out.txt"));
  EXPECT_FALSE(fileExists("model_layout.dot"));

  ProgramResult missing = runLayoutrunner({"nosuch.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(endsWith(missing.output, "Model setup is invalid to run.\n")) << missing.output;
}

}  // namespace
