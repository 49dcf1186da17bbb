// The plug-in interface: the five entry points through which layoutrunner
// finds, creates and destroys the model type of a plug-in library.
//
// A plug-in is a shared library that exports exactly these functions under
// their unmangled names (the linker version script plugins/plugin.map hides
// everything else). The host never links against a plug-in: it opens the
// library at run time and looks the names up (kOSModelFactory), so the
// pointer types below are the contract on both sides.
//
// A plug-in that provides one model class needs a single line:
//
//   KOS_EXPORT_MODEL_TYPE(oecd_308_A, "oecd_308_A")
//
// The name given must be the one the class passes to kOSModel's constructor:
// the host registers the type under the identifier and later finds the
// destroy function of a model by its modelType().
#pragma once

#include <string>

#include "kernel/kOSModel.h"

// The interface version of this build. The host accepts a plug-in whose major
// version equals its own; minor versions are not compared.
const int kOSPluginInterfaceMajorVersion = 1;
const int kOSPluginInterfaceMinorVersion = 0;

// Pointer types of the entry points, as the host looks them up.
typedef kOSModel* (*kOSModelCreateFunction)();
typedef void (*kOSModelDestroyFunction)(kOSModel* model);
typedef std::string (*kOSModelIdentifierFunction)();
typedef int (*kOSPluginVersionFunction)();

// Plug-ins are built with hidden visibility; the entry points are the only
// symbols made visible (and the version script keeps them the only exports).
#define KOS_PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" {
// A new model of the library's type; the caller owns it and hands it back to
// kOSModelDestroy of the same library.
KOS_PLUGIN_EXPORT kOSModel* kOSModelCreate();
// Deletes a model made by kOSModelCreate; a null pointer is ignored.
KOS_PLUGIN_EXPORT void kOSModelDestroy(kOSModel* model);
// The model type name, the same that the models' modelType() reports. The
// name crosses the library boundary as a string object, so host and plug-in
// must be built with one standard library.
KOS_PLUGIN_EXPORT std::string kOSModelIdentifier();
KOS_PLUGIN_EXPORT int kOSPluginMajorVersion();
KOS_PLUGIN_EXPORT int kOSPluginMinorVersion();
}

// Defines the five entry points for the model class ModelClass (default
// constructible, derived from kOSModel) registered under typeName.
#define KOS_EXPORT_MODEL_TYPE(ModelClass, typeName)                                  \
  extern "C" {                                                                      \
  kOSModel* kOSModelCreate() { return new ModelClass(); }                           \
  void kOSModelDestroy(kOSModel* model) { delete model; }                           \
  std::string kOSModelIdentifier() { return typeName; }                             \
  int kOSPluginMajorVersion() { return kOSPluginInterfaceMajorVersion; }            \
  int kOSPluginMinorVersion() { return kOSPluginInterfaceMinorVersion; }            \
  }
