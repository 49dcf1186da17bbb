// Layouts for the sensitivity analyses, written into the test's working
// directory and loaded in this process.
//
// The base layout: one oecd_308_A model m1 without diffusion (D_p 0), so the
// parent in the water column decays as Pw = Pw(0)·exp(-kwpm·t) with
// kwpm 0.3; its Pw is routed to the data column Pw, which reads 100 in row
// 0 (no run writes row 0); rows at t = 0, 1, 2, 4; solver accuracy 1e-9.
// The parameter store holds, in this order, the initial Pw of m1 (100),
// kwpm (0.3) and dummy (1, which no model declares).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyses/kOSRegionalSensitivity.h"
#include "layout/kOSModelLayout.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace sensitivityfixture {

inline const char* kStore =
    "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
    "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
    "    <parameter name=\"dummy\" value=\"1\"/>\n";

// Pw at the rows, as the decay gives it (measured columns of the tests).
inline const char* kObserved[4] = {"100", "75", "55", "30"};

}  // namespace sensitivityfixture

class SensitivityTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"sediment_a"});
  }

  void TearDown() override {
    kOSRegionalSensitivity::unfixSeed();
    {
      StdoutCapture quiet;
      layout.reset();
    }
    TempDirTest::TearDown();
  }

  // What a test changes in the base layout.
  struct Layout {
    std::string store = sensitivityfixture::kStore;
    std::string sections;      // after the solver element
    std::vector<std::string> dataColumns;   // in data.txt, holding the observed Pw
    std::vector<std::string> addedColumns;  // added by the data element
    std::string timeColumn = "time";
  };

  // Writes data.txt and layout.xml and loads the layout.
  void load() { load(Layout()); }
  void load(const Layout& l) {
    const std::vector<std::string>& dataColumns = l.dataColumns;
    std::string data = l.timeColumn + " Pw";
    for (const std::string& name : dataColumns) data += " " + name;
    data += "\n";
    const char* times[4] = {"0", "1", "2", "4"};
    for (int r = 0; r < 4; ++r) {
      data += std::string(times[r]) + (r == 0 ? " 100" : " 0");
      for (size_t c = 0; c < dataColumns.size(); ++c) {
        data += std::string(" ") + sensitivityfixture::kObserved[r];
      }
      data += "\n";
    }
    writeFile("data.txt", data);
    std::string added;
    for (const std::string& name : l.addedColumns) added += "    <column>" + name + "</column>\n";
    writeFile("layout.xml",
              "<?xml version=\"1.0\"?>\n"
              "<layout version=\"1.0\">\n"
              "  <data src=\"data.txt\" timecol=\"" + l.timeColumn + "\">\n" + added +
              "  </data>\n"
              "  <model type=\"oecd_308_A\" id=\"m1\">\n"
              "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
              "    <parameter name=\"kspm\" value=\"0.1\"/>\n"
              "    <parameter name=\"kspn\" value=\"0.01\"/>\n"
              "    <parameter name=\"ksmn\" value=\"0.01\"/>\n"
              "    <parameter name=\"kwmc\" value=\"0.05\"/>\n"
              "    <parameter name=\"ksmc\" value=\"0.05\"/>\n"
              "    <parameter name=\"Koc\" value=\"10\"/>\n"
              "    <parameter name=\"dKoc\" value=\"1\"/>\n"
              "    <parameter name=\"focsed\" value=\"2\"/>\n"
              "    <parameter name=\"D_p\" value=\"0\"/>\n"
              "    <parameter name=\"D_m\" value=\"0\"/>\n"
              "    <parameter name=\"theta\" value=\"0.5\"/>\n"
              "    <parameter name=\"Zwc\" value=\"10\"/>\n"
              "    <parameter name=\"Zs\" value=\"1\"/>\n"
              "  </model>\n"
              "  <parameters>\n" + l.store + "  </parameters>\n"
              "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw\"/>\n"
              "  <solver accuracy=\"1e-9\"/>\n" + l.sections +
              "</layout>\n");
    loadFile("layout.xml");
    ASSERT_GE(layout->validity(), 1) << loadOutput;
  }

  void loadFile(const std::string& file) {
    StdoutCapture capture;
    layout.reset();
    layout = std::make_unique<kOSModelLayout>(file);
    loadOutput = capture.release();
  }

  // The analyses; printed holds what they wrote on standard output.
  void local(double factor, const std::string& target, const std::string& report) {
    StdoutCapture capture;
    layout->localSensitivityAnalysis(factor, target, report);
    printed = capture.release();
  }
  void regional(double factor, const std::string& target, const std::string& report,
                int sampleSize) {
    StdoutCapture capture;
    layout->regionalSensitivityAnalysis(factor, target, report, sampleSize);
    printed = capture.release();
  }

  std::unique_ptr<kOSModelLayout> layout;
  std::string printed;
  std::string loadOutput;  // what loading printed
};
