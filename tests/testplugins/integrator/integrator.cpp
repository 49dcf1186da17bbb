// Test plug-in "integrator": integrates its input, y' = in, so over a step
// with a constant input y grows by in (t1 - t0). The parameter area (default
// 1) takes no part in the equation: it is the key for links whose proportion
// follows the ratio of the destination's to the source's key.
#include "kernel/kOSPluginInterface.h"

class IntegratorPluginModel : public kOSModel {
public:
  IntegratorPluginModel() : kOSModel("integrator") {
    defineVariable(&y, "y", false);
    defineInput(&in, "in");
    defineParam(&area, "area");
    area = 1.0;
  }
  void modelFunction(double) override { d(y) = in; }

private:
  double y, in, area;
};

KOS_EXPORT_MODEL_TYPE(IntegratorPluginModel, "integrator")
