// Test plug-in "linear": y' = a, so y(t1) = y(t0) + a (t1 - t0) exactly. Its
// parameter check fails for a < 0, which makes every step fail. a defaults
// to 1.
#include "kernel/kOSPluginInterface.h"

class LinearPluginModel : public kOSModel {
public:
  LinearPluginModel() : kOSModel("linear") {
    defineVariable(&y, "y", false);
    defineParam(&a, "a");
    a = 1.0;
  }
  void modelFunction(double) override { d(y) = a; }
  bool verifyParameters() override { return a >= 0; }

private:
  double y, a;
};

KOS_EXPORT_MODEL_TYPE(LinearPluginModel, "linear")
