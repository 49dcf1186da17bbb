// A fixture that runs each test in a fresh temporary working directory and
// removes it afterwards, so tests that read and write files (parameter files,
// result tables, the models/ folder of plug-ins) never touch the source tree
// or each other.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The temporary directory (also the working directory during the test).
  const std::string& dir() const { return dir_; }

  // Writes a file relative to the working directory, replacing it.
  static void writeFile(const std::string& path, const std::string& content);
  // Reads a whole file; an empty string when it cannot be read.
  static std::string readFile(const std::string& path);
  static bool fileExists(const std::string& path);

  // Creates models/ in the working directory and copies into it the shipped
  // plug-ins (names like "sediment_a") and test plug-ins (names like "linear",
  // built as testplugin_linear) given.
  static void installPlugins(const std::vector<std::string>& names);

private:
  std::string dir_;
  std::string previousDir_;
};
