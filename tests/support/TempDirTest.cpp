/*
 * SetUp remembers the working directory, creates a unique directory under /tmp and enters it;
 * TearDown returns to the remembered directory and deletes the temporary one. The file helpers
 * work relative to the current directory, which is the temporary one during a test.
 */
#include "support/TempDirTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

void TempDirTest::SetUp() {
  previousDir_ = fs::current_path().string();
  char name[] = "/tmp/lr_test_XXXXXX";
  // On failure ASSERT returns from SetUp, leaving dir_ empty and the working directory unchanged.
  ASSERT_NE(mkdtemp(name), nullptr);
  dir_ = name;
  fs::current_path(dir_);
}

void TempDirTest::TearDown() {
  fs::current_path(previousDir_);
  std::error_code ignored;
  // Removal errors are ignored so that cleanup never fails a test.
  fs::remove_all(dir_, ignored);
}

void TempDirTest::writeFile(const std::string& path, const std::string& content) {
  fs::path p(path);
  // Missing parent directories are created: "a/b/c.txt" creates a/b first.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDirTest::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDirTest::fileExists(const std::string& path) { return fs::exists(path); }

void TempDirTest::installPlugins(const std::vector<std::string>& names) {
  fs::create_directories("models");
  for (const std::string& name : names) {
    fs::path shipped = fs::path(LR_MODELS_DIR) / ("lib" + name + ".so");
    fs::path testOnly = fs::path(LR_TEST_MODELS_DIR) / ("libtestplugin_" + name + ".so");
    // A shipped plug-in wins over a test plug-in of the same name: "linear" comes from
    // libtestplugin_linear.so only when no liblinear.so was built, and keeps that file name in
    // models/.
    fs::path source = fs::exists(shipped) ? shipped : testOnly;
    ASSERT_TRUE(fs::exists(source)) << "plug-in not built: " << name;
    fs::copy_file(source, fs::path("models") / source.filename(),
                  fs::copy_options::overwrite_existing);
  }
}
