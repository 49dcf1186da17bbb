// Test plug-in reporting interface version 2.0, which the host must refuse
// without calling any other entry point: its identifier announces a call on
// standard output so that tests can see one.
#include <cstdio>

#include "kernel/kOSPluginInterface.h"

class Version20PluginModel : public kOSModel {
public:
  Version20PluginModel() : kOSModel("version_2_0") { defineVariable(&y, "y", false); }
  void modelFunction(double) override { d(y) = 0.0; }

private:
  double y;
};

kOSModel* kOSModelCreate() {
  printf("version_2_0: kOSModelCreate called\n");
  return new Version20PluginModel();
}
void kOSModelDestroy(kOSModel* model) { delete model; }
std::string kOSModelIdentifier() {
  printf("version_2_0: kOSModelIdentifier called\n");
  return "version_2_0";
}
int kOSPluginMajorVersion() { return 2; }
int kOSPluginMinorVersion() { return 0; }
