// A working directory per test in which a layout file is written and loaded,
// with everything the construction printed kept for comparison.
//
// layoutXml puts the root element on line 1, so the body's first line is
// line 2 of the file: messages about elements name those lines.
#pragma once

#include <memory>
#include <string>

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"
#include "layout/kOSModelLayout.h"

class LayoutTest : public TempDirTest {
protected:
  void TearDown() override {
    // The layout closes its plug-ins and series files before the directory goes.
    layout.reset();
    TempDirTest::TearDown();
  }

  static std::string layoutXml(const std::string& body) {
    return "<layout version=\"0.3\">\n" + body + "</layout>\n";
  }

  // Constructs the layout from file; output holds what it printed.
  void load(const std::string& file) {
    layout.reset();
    StdoutCapture capture;
    layout = std::make_unique<kOSModelLayout>(file);
    output = capture.release();
  }

  // Writes layout.xml around body and loads it.
  void loadBody(const std::string& body) {
    writeFile("layout.xml", layoutXml(body));
    load("layout.xml");
  }

  std::unique_ptr<kOSModelLayout> layout;
  std::string output;
};
