// Test plug-in without the two version entry points: the host must take its
// version as 0.0 and refuse it.
#include "kernel/kOSPluginInterface.h"

class NoVersionPluginModel : public kOSModel {
public:
  NoVersionPluginModel() : kOSModel("no_version") { defineVariable(&y, "y", false); }
  void modelFunction(double) override { d(y) = 0.0; }

private:
  double y;
};

kOSModel* kOSModelCreate() { return new NoVersionPluginModel(); }
void kOSModelDestroy(kOSModel* model) { delete model; }
std::string kOSModelIdentifier() { return "no_version"; }
