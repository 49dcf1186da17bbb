// A fixture for tests that load a layout in this process, as the program's
// own layout (setup), and drive it through the command interpreter, so that
// they can look into the layout after a command. The layout goes after each
// test.
#pragma once

#include <string>

#include "support/TempDirTest.h"

class LayoutCommandTest : public TempDirTest {
protected:
  void TearDown() override;

  // Writes layout.xml and loads it as setup, in place of any layout loaded
  // before; what the loading prints is not shown.
  void loadLayout(const std::string& layout);
  // Deletes setup, quietly.
  static void unload();

  // Sends one request and keeps what the command printed in printed_ and
  // whether it was carried out in carriedOut_.
  std::string send(const std::string& request);

  std::string printed_;
  bool carriedOut_ = false;
};
