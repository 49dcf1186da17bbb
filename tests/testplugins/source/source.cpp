// Test plug-in "source": a static model that emits its parameter rate
// (default 1) as its state out at every step. Its parameter area (default 1)
// is the key of links whose proportion follows the ratio of the destination's
// area to the source's, as between a source and the "integrator" models.
#include "kernel/kOSPluginInterface.h"

class SourcePluginModel : public kOSModel {
public:
  SourcePluginModel() : kOSModel("source") {
    defineVariable(&out, "out", false);
    defineParam(&rate, "rate");
    defineParam(&area, "area");
    out = 0.0;
    rate = 1.0;
    area = 1.0;
  }
  // A static model states its new state in the derivative cells.
  void modelFunction(double) override { d(out) = rate; }
  bool isStatic() override { return true; }

private:
  double out, rate, area;
};

KOS_EXPORT_MODEL_TYPE(SourcePluginModel, "source")
