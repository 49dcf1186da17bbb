// CAL on a layout whose every simulation fails (the test plug-in "nan" has a
// state whose derivative is NaN): the calibration says that it found nothing
// and saves the starting values, not a point that is no better than them;
// the command fails.
#include <gtest/gtest.h>

#include <string>

#include "support/ProgramRun.h"
#include "support/TempDirTest.h"

namespace {

using CalibrationWithoutResult = TempDirTest;

TEST_F(CalibrationWithoutResult, SavesTheStartingValuesAndSaysSo) {
  installPlugins({"nan"});
  writeFile("data.txt", "time obs\n0 0\n1 1\n2 2\n");
  writeFile("start.txt", "p: 1.5\n");
  writeFile("layout.xml",
            "<?xml version=\"1.0\"?>\n"
            "<layout version=\"0.2\">\n"
            "  <model type=\"nan\" id=\"n\"/>\n"
            "  <data src=\"data.txt\" timecol=\"time\"><column>sim</column></data>\n"
            "  <parameters><parameter name=\"p\" value=\"1\"/></parameters>\n"
            "  <connection sourceobj=\"n\" sourceport=\"good\" destdata=\"sim\"/>\n"
            "  <evaluation method=\"Normal\">\n"
            "    <compare modelled=\"sim\" measured=\"obs\"><settings><sigma>1</sigma></settings>"
            "</compare>\n"
            "  </evaluation>\n"
            "</layout>\n");
  const ProgramResult result = runLayoutrunner({"layout.xml", "CAL", "start.txt", "out.txt"});
  const std::string line =
      "[Error]: Calibration found no parameter set that could be evaluated; starting values "
      "kept.\nResult: CAL failed.\n";
  EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readFile("out.txt"), "p: 1.5\n");
}

}  // namespace
