// The registry of model types: the host side of the plug-in interface.
//
// The factory opens every plug-in library of one directory (layoutrunner uses
// "models" in its working directory), checks the interface version each one
// reports, and registers the library's model type under the name its
// identifier entry point returns. Afterwards it creates models by type name
// and destroys them through the library that made them: a model's code, its
// vtable and its destroy function all live in that library, so every model
// must be handed back to deleteModel before the factory is destroyed.
//
// Problems with a library are printed on standard output (a line starting
// "Fail") and the library is skipped; the factory itself never fails.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kernel/kOSPluginInterface.h"

class kOSModel;

// Opens the library at path with lazy binding; null when it cannot be opened.
void* loadPlugin(const std::string& path);
// The address of the exported symbol name (unmangled) in the library; null
// when the library has no such symbol.
void* loadMethod(void* handle, const std::string& name);
// Closes the library; the dynamic loader's result (0 on success).
int unloadPlugin(void* handle);

// The create and destroy entry points of one registered model type.
struct kOSModelFactoryEntry {
  kOSModelCreateFunction create = nullptr;
  kOSModelDestroyFunction destroy = nullptr;
};

class kOSModelFactory {
public:
  // Loads every file of directory whose name contains ".so". A directory that
  // cannot be listed leaves the factory empty, silently.
  explicit kOSModelFactory(const std::string& directory);
  // Closes every library opened, registered or not. Models made through the
  // factory must have been destroyed before.
  ~kOSModelFactory();

  kOSModelFactory(const kOSModelFactory&) = delete;
  kOSModelFactory& operator=(const kOSModelFactory&) = delete;

  // A new model of the registered type (the caller owns it and gives it back
  // through deleteModel); null with an error message for an unknown type.
  kOSModel* newModelOfType(const std::string& type);
  // Destroys a model through the library registered for its modelType(). A
  // null model is ignored; an unknown type is reported and the model left
  // alone.
  void deleteModel(kOSModel* model);

  // The registered type names in ascending byte order.
  std::vector<std::string> modelTypes() const;
  bool hasModelType(const std::string& type) const { return registry.count(type) != 0; }
  // The paths of the libraries opened, in order of opening. They stay mapped
  // into the process: a writer must never empty one of them.
  const std::vector<std::string>& libraryFiles() const { return libraryPaths; }

private:
  void loadLibrary(const std::string& directory, const std::string& fileName);

  int majorVersion;
  int minorVersion;
  std::map<std::string, kOSModelFactoryEntry> registry;
  std::vector<void*> libraryHandles;  // every library opened, in order of opening
  std::vector<std::string> libraryPaths;  // their paths, in the same order
};
