// The plug-in loader: which files of the models folder it opens, what it
// prints for each library it refuses, and creating and destroying models
// through the library that made them.
#include "engine/kOSModelFactory.h"
#include "kernel/kOSModel.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built file of a shipped ("sediment_a") or test ("linear") plug-in.
fs::path builtPlugin(const std::string& name) {
  fs::path shipped = fs::path(LR_MODELS_DIR) / ("lib" + name + ".so");
  if (fs::exists(shipped)) return shipped;
  return fs::path(LR_TEST_MODELS_DIR) / ("libtestplugin_" + name + ".so");
}

// A file to place in a plug-in folder: a copy of a built plug-in under the
// given name, or (plugin empty) a text file, or (plugin "/") a directory.
struct PlacedFile {
  std::string plugin;
  std::string name;
};

void place(const std::string& folder, const PlacedFile& f) {
  fs::create_directories(folder);
  const fs::path target = fs::path(folder) / f.name;
  if (f.plugin == "/") {
    fs::create_directories(target);
  } else if (f.plugin.empty()) {
    std::ofstream(target) << "not a shared library\n";
  } else {
    ASSERT_TRUE(fs::exists(builtPlugin(f.plugin))) << f.plugin;
    fs::copy_file(builtPlugin(f.plugin), target, fs::copy_options::overwrite_existing);
  }
}

// Output lines in ascending order: the folder is listed in the file system's
// order, which tests must not depend on.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line + "\n");
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether the library at path is loaded in this process (without loading it).
bool isLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

std::string refused(const std::string& file, const std::string& reason) {
  return "\t" + file + "\t\tFail: " + reason + "\n";
}

// A model type that no plug-in provides.
class LocalModel : public kOSModel {
public:
  LocalModel() : kOSModel("local") { defineVariable(&y, "y", false); }
  void modelFunction(double) override { d(y) = 0.0; }

private:
  double y;
};

}  // namespace

using ModelFactoryTest = TempDirTest;

TEST_F(ModelFactoryTest, ReportsEachRefusedLibraryAndRegistersTheRest) {
  struct Case {
    const char* what;
    std::vector<PlacedFile> files;
    std::vector<std::string> output;  // any order
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"empty folder", {}, {}, {}},
      {"only files without .so",
       {{"linear", "linear.dll"}, {"decay", "decay"}, {"", "notes.txt"}},
       {},
       {}},
      {"shipped and test plug-ins",
       {{"sediment_a", "libsediment_a.so"}, {"linear", "liblinear.so"}, {"decay", "libdecay.so"}},
       {},
       {"decay", "linear", "oecd_308_A"}},
      {".so anywhere in the name",
       {{"linear", "x.sox"}, {"decay", "libdecay.so.1"}, {"nan", "a.so.b"}},
       {},
       {"decay", "linear", "nan"}},
      {"no version functions",
       {{"no_version", "noversion.so"}},
       {refused("noversion.so", "Invalid interface version (0.0 instead of 1.0)")},
       {}},
      {"newer minor version", {{"version_1_7", "v17.so"}}, {}, {"version_1_7"}},
      // Refused on its version alone: its identifier would print if called.
      {"other major version",
       {{"version_2_0", "v20.so"}},
       {refused("v20.so", "Invalid interface version (2.0 instead of 1.0)")},
       {}},
      {"destroy function missing",
       {{"no_destroy", "nodestroy.so"}},
       {refused("nodestroy.so", "Invalid plugin.")},
       {}},
      {"no library at all", {{"", "junk.so"}, {"/", "folder.so"}}, {"Fail\n", "Fail\n"}, {}},
  };

  // Each case in a folder of its own, then all of them in one folder: a
  // refused library does not keep the others from loading.
  Case all{"all in one folder", {}, {}, {}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(i);
    for (const PlacedFile& f : c.files) place(folder, f);
    StdoutCapture capture;
    {
      kOSModelFactory factory(folder);
      EXPECT_EQ(factory.modelTypes(), c.types);
    }
    std::vector<std::string> expected = c.output;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(capture.release()), expected);

    // Same plug-in twice would clash in the combined folder.
    if (c.what != std::string("shipped and test plug-ins")) {
      for (const PlacedFile& f : c.files) all.files.push_back(f);
      for (const std::string& line : c.output) all.output.push_back(line);
      for (const std::string& type : c.types) all.types.push_back(type);
    }
  }
  std::sort(all.types.begin(), all.types.end());
  std::sort(all.output.begin(), all.output.end());
  for (const PlacedFile& f : all.files) place("models", f);
  StdoutCapture capture;
  {
    kOSModelFactory factory("models");
    EXPECT_EQ(factory.modelTypes(), all.types);
  }
  EXPECT_EQ(sortedLines(capture.release()), all.output);
}

TEST_F(ModelFactoryTest, MissingFolderGivesAnEmptyFactorySilently) {
  StdoutCapture capture;
  kOSModelFactory factory("models");
  EXPECT_TRUE(factory.modelTypes().empty());
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(factory.newModelOfType("linear"), nullptr);
  EXPECT_EQ(capture.release(),
            "[Error]: Cannot create model \"linear\" becuse it is of unknown type.\n");
}

TEST_F(ModelFactoryTest, SecondLibraryWithTheSameTypeIsRefusedAndTheFirstKept) {
  place("models", {"linear", "first.so"});
  place("models", {"linear", "second.so"});
  StdoutCapture capture;
  auto factory = std::make_unique<kOSModelFactory>("models");
  const std::string output = capture.release();
  // Which copy is listed first is up to the file system.
  const std::string tail = "\t\tFail: Name \"linear\" is already loaded\n";
  EXPECT_TRUE(output == "\tfirst.so" + tail || output == "\tsecond.so" + tail) << output;
  EXPECT_EQ(factory->modelTypes(), std::vector<std::string>{"linear"});

  // The registered copy works; both stay open until the factory goes.
  kOSModel* model = factory->newModelOfType("linear");
  ASSERT_NE(model, nullptr);
  factory->deleteModel(model);
  EXPECT_TRUE(isLoaded(dir() + "/models/first.so"));
  EXPECT_TRUE(isLoaded(dir() + "/models/second.so"));
  factory.reset();
  EXPECT_FALSE(isLoaded(dir() + "/models/first.so"));
  EXPECT_FALSE(isLoaded(dir() + "/models/second.so"));
}

TEST_F(ModelFactoryTest, RefusedLibrariesStayOpenUntilTheFactoryIsDestroyed) {
  place("models", {"version_2_0", "v20.so"});
  place("models", {"no_destroy", "nodestroy.so"});
  place("models", {"linear", "linear.so"});
  const std::vector<std::string> libraries = {"v20.so", "nodestroy.so", "linear.so"};
  StdoutCapture capture;
  auto factory = std::make_unique<kOSModelFactory>("models");
  for (const std::string& name : libraries)
    EXPECT_TRUE(isLoaded(dir() + "/models/" + name)) << name;
  factory.reset();
  for (const std::string& name : libraries)
    EXPECT_FALSE(isLoaded(dir() + "/models/" + name)) << name;
}

TEST_F(ModelFactoryTest, CreatesAndDestroysModelsThroughTheirOwnPlugIn) {
  installPlugins({"sediment_a", "sediment_b", "sediment_c", "linear", "decay", "writer", "nan",
                  "passthrough", "integrator"});
  StdoutCapture capture;
  kOSModelFactory factory("models");
  const std::vector<std::string> types = {"decay",      "integrator",  "linear",
                                          "nan",        "oecd_308_A",  "oecd_308_B",
                                          "oecd_308_C", "passthrough", "writer"};
  EXPECT_EQ(factory.modelTypes(), types);
  for (const std::string& type : types) {
    kOSModel* first = factory.newModelOfType(type);
    kOSModel* second = factory.newModelOfType(type);
    ASSERT_NE(first, nullptr) << type;
    ASSERT_NE(second, nullptr) << type;
    EXPECT_NE(first, second);
    EXPECT_EQ(first->modelType(), type);
    first->setModelId("one");
    EXPECT_EQ(second->modelId(), "<unnamed>");
    factory.deleteModel(first);
    factory.deleteModel(second);
  }
  EXPECT_EQ(capture.release(), "");
}

TEST_F(ModelFactoryTest, UnknownTypesAreReportedAndNullIsIgnored) {
  installPlugins({"sediment_a"});
  kOSModelFactory factory("models");
  StdoutCapture capture;
  // Type names compare byte for byte.
  EXPECT_EQ(factory.newModelOfType("OECD_308_A"), nullptr);
  EXPECT_EQ(factory.newModelOfType(""), nullptr);
  factory.deleteModel(nullptr);
  LocalModel local;
  factory.deleteModel(&local);  // left alone: the local object is destroyed here
  EXPECT_EQ(capture.release(),
            "[Error]: Cannot create model \"OECD_308_A\" becuse it is of unknown type.\n"
            "[Error]: Cannot create model \"\" becuse it is of unknown type.\n"
            "[Error]: Cannot destroy model \"local\" becuse it is of unknown type.\n");
}
