/*
 * Loads a layout into the global setup pointer and sends requests through processcmd, capturing
 * what each prints; setup is deleted before every load and at teardown.
 */
#include "support/LayoutCommandTest.h"

#include "app/commands.h"
#include "layout/kOSModelLayout.h"
#include "support/StdoutCapture.h"

void LayoutCommandTest::TearDown() {
  unload();
  TempDirTest::TearDown();
}

void LayoutCommandTest::loadLayout(const std::string& layout) {
  unload();
  writeFile("layout.xml", layout);
  StdoutCapture quiet;
  setup = new kOSModelLayout("layout.xml");
}

void LayoutCommandTest::unload() {
  StdoutCapture quiet;
  delete setup;
  setup = nullptr;
}

std::string LayoutCommandTest::send(const std::string& request) {
  StdoutCapture capture;
  std::string reply = processcmd(request, &carriedOut_);
  printed_ = capture.release();
  return reply;
}
