// Test plug-in reporting interface version 1.7: a newer minor version, which
// the host must accept (model type "version_1_7", y' = 1).
#include "kernel/kOSPluginInterface.h"

class Version17PluginModel : public kOSModel {
public:
  Version17PluginModel() : kOSModel("version_1_7") { defineVariable(&y, "y", false); }
  void modelFunction(double) override { d(y) = 1.0; }

private:
  double y;
};

kOSModel* kOSModelCreate() { return new Version17PluginModel(); }
void kOSModelDestroy(kOSModel* model) { delete model; }
std::string kOSModelIdentifier() { return "version_1_7"; }
int kOSPluginMajorVersion() { return 1; }
int kOSPluginMinorVersion() { return 7; }
