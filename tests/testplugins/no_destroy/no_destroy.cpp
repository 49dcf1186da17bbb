// Test plug-in of the current interface version without kOSModelDestroy: the
// host must refuse it although it could create models.
#include "kernel/kOSPluginInterface.h"

class NoDestroyPluginModel : public kOSModel {
public:
  NoDestroyPluginModel() : kOSModel("no_destroy") { defineVariable(&y, "y", false); }
  void modelFunction(double) override { d(y) = 0.0; }

private:
  double y;
};

kOSModel* kOSModelCreate() { return new NoDestroyPluginModel(); }
std::string kOSModelIdentifier() { return "no_destroy"; }
int kOSPluginMajorVersion() { return kOSPluginInterfaceMajorVersion; }
int kOSPluginMinorVersion() { return kOSPluginInterfaceMinorVersion; }
