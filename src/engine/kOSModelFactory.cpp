/*
 * Loads model plugins from a directory with dlopen, accepts a library only when its interface
 * major version matches and it exports create, destroy and identifier functions, and registers
 * create and destroy under the identifier it reports. newModelOfType and deleteModel dispatch
 * through that registry; deleteModel finds the destroy function by the model's own modelType. The
 * destructor closes every library opened, accepted or not, so models made by the factory are
 * deleted before it goes, since their code lives in those libraries.
 */
#include "engine/kOSModelFactory.h"

#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>

#include "kernel/kOSModel.h"

// RTLD_LAZY resolves function symbols on their first call, so a library with an unresolved
// function still opens.
void* loadPlugin(const std::string& path) { return dlopen(path.c_str(), RTLD_LAZY); }

void* loadMethod(void* handle, const std::string& name) { return dlsym(handle, name.c_str()); }

int unloadPlugin(void* handle) { return dlclose(handle); }

namespace {
// dlsym hands out data pointers; converting one to a function pointer is
// conditionally supported in C++ and always valid on POSIX systems.
template <typename Function>
Function lookup(void* handle, const char* name) {
  return reinterpret_cast<Function>(loadMethod(handle, name));
}
}  // namespace

kOSModelFactory::kOSModelFactory(const std::string& directory)
    : majorVersion(kOSPluginInterfaceMajorVersion),
      minorVersion(kOSPluginInterfaceMinorVersion) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  // Listing order is the file system's: it is not sorted.
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    // The match is anywhere in the name, so a versioned name such as "libx.so.1" is loaded too,
    // while "." and ".." are skipped.
    if (name.find(".so") == std::string::npos) continue;
    loadLibrary(directory, name);
  }
  closedir(listing);
}

void kOSModelFactory::loadLibrary(const std::string& directory, const std::string& fileName) {
  const std::string path = directory + "/" + fileName;
  void* handle = loadPlugin(path);
  if (handle == nullptr) {
    printf("Fail\n");
    return;
  }
  // A library stays open whatever the checks below decide.
  libraryHandles.push_back(handle);
  libraryPaths.push_back(path);

  // A missing version function leaves 0, so such a plugin is refused unless the host's major
  // version is 0.
  int pluginMajor = 0;
  int pluginMinor = 0;
  if (auto major = lookup<kOSPluginVersionFunction>(handle, "kOSPluginMajorVersion"))
    pluginMajor = major();
  if (auto minor = lookup<kOSPluginVersionFunction>(handle, "kOSPluginMinorVersion"))
    pluginMinor = minor();
  // Only the major version decides: minor versions stay compatible.
  if (pluginMajor != majorVersion) {
    printf("\t%s\t\t", fileName.c_str());
    printf("Fail: Invalid interface version (%d.%d instead of %d.%d)\n", pluginMajor, pluginMinor,
           majorVersion, minorVersion);
    return;
  }

  auto create = lookup<kOSModelCreateFunction>(handle, "kOSModelCreate");
  auto destroy = lookup<kOSModelDestroyFunction>(handle, "kOSModelDestroy");
  auto identifier = lookup<kOSModelIdentifierFunction>(handle, "kOSModelIdentifier");
  if (create == nullptr || destroy == nullptr || identifier == nullptr) {
    printf("\t%s\t\t", fileName.c_str());
    printf("Fail: Invalid plugin.\n");
    return;
  }

  const std::string type = identifier();
  // The first library to register a type keeps it; a later library with the same identifier is
  // refused but stays open until the destructor.
  if (registry.count(type) != 0) {
    printf("\t%s\t\t", fileName.c_str());
    printf("Fail: Name \"%s\" is already loaded\n", type.c_str());
    return;
  }
  // operator[] creates the entry that the two assignments below fill.
  kOSModelFactoryEntry& registered = registry[type];
  registered.create = create;
  registered.destroy = destroy;
}

kOSModelFactory::~kOSModelFactory() {
  for (void* handle : libraryHandles) unloadPlugin(handle);
}

kOSModel* kOSModelFactory::newModelOfType(const std::string& type) {
  auto it = registry.find(type);
  if (it == registry.end()) {
    printf("[Error]: Cannot create model \"%s\" becuse it is of unknown type.\n", type.c_str());
    return nullptr;
  }
  return it->second.create();
}

void kOSModelFactory::deleteModel(kOSModel* model) {
  if (model == nullptr) return;
  // The model's reported type must name a registered type, or the model is not destroyed.
  const std::string type = model->modelType();
  auto it = registry.find(type);
  if (it == registry.end()) {
    printf("[Error]: Cannot destroy model \"%s\" becuse it is of unknown type.\n", type.c_str());
    return;
  }
  it->second.destroy(model);
}

std::vector<std::string> kOSModelFactory::modelTypes() const {
  std::vector<std::string> types;
  for (const auto& entry : registry) types.push_back(entry.first);
  return types;
}
