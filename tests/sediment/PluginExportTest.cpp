// The shipped plug-in libraries as files: what they export and what their
// entry points answer when called directly.
#include "kernel/kOSPluginInterface.h"
#include "engine/kOSModelFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Each entry pairs a shipped library file with the model type its entry points must report.
struct Plugin {
  const char* library;
  const char* type;
};
const Plugin kPlugins[] = {{"libsediment_a.so", "oecd_308_A"},
                           {"libsediment_b.so", "oecd_308_B"},
                           {"libsediment_c.so", "oecd_308_C"}};

std::string pathOf(const Plugin& p) { return std::string(LR_MODELS_DIR) + "/" + p.library; }

// The names of the dynamic symbols a library defines (nm -D --defined-only).
std::set<std::string> definedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  // The path is single-quoted for the shell, and 2>&1 sends nm's errors into the same pipe, so a
  // failed run shows up through the pclose check and a mismatched symbol set.
  FILE* pipe = popen(("nm -D --defined-only '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // Only lines that split into at least three whitespace-separated fields count, and the third
    // is taken as the symbol name.
    if (fields >> address >> kind >> name) names.insert(name);
  }
  // pclose gives nm's exit status, and a nonzero status is reported here while the names collected
  // so far are still returned.
  EXPECT_EQ(pclose(pipe), 0) << "nm failed on " << path;
  return names;
}

}  // namespace

// The sets are compared for equality, so any extra exported symbol fails as surely as a missing
// one.
TEST(SedimentPlugins, ExportExactlyTheFiveEntryPoints) {
  const std::set<std::string> expected = {"kOSModelCreate", "kOSModelDestroy", "kOSModelIdentifier",
                                          "kOSPluginMajorVersion", "kOSPluginMinorVersion"};
  for (const Plugin& p : kPlugins)
    EXPECT_EQ(definedDynamicSymbols(pathOf(p)), expected) << p.library;
}

TEST(SedimentPlugins, EntryPointsIdentifyCreateAndDestroyTheirModelType) {
  for (const Plugin& p : kPlugins) {
    SCOPED_TRACE(p.library);
    void* handle = loadPlugin(pathOf(p));
    ASSERT_NE(handle, nullptr);
    auto major =
        reinterpret_cast<kOSPluginVersionFunction>(loadMethod(handle, "kOSPluginMajorVersion"));
    auto minor =
        reinterpret_cast<kOSPluginVersionFunction>(loadMethod(handle, "kOSPluginMinorVersion"));
    auto identifier =
        reinterpret_cast<kOSModelIdentifierFunction>(loadMethod(handle, "kOSModelIdentifier"));
    auto create = reinterpret_cast<kOSModelCreateFunction>(loadMethod(handle, "kOSModelCreate"));
    auto destroy = reinterpret_cast<kOSModelDestroyFunction>(loadMethod(handle, "kOSModelDestroy"));
    // All five symbols must resolve before any is called, and a library lacking one ends this test
    // at once.
    ASSERT_TRUE(major && minor && identifier && create && destroy);
    EXPECT_EQ(major(), 1);
    EXPECT_EQ(minor(), 0);
    EXPECT_EQ(identifier(), p.type);
    kOSModel* model = create();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->modelType(), p.type);
    destroy(model);
    destroy(nullptr);  // ignored
    // The model is destroyed before the library is unloaded, because the destroy code lives in
    // that library.
    EXPECT_EQ(unloadPlugin(handle), 0);
  }
}
