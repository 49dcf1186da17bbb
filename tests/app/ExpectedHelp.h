// The whole help text, written out by hand from the command descriptions into
// tests/data/help/help_all.txt (with its three tab characters).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string expectedHelp() {
  std::ifstream in(std::string(LR_TEST_DATA_DIR) + "/help/help_all.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
