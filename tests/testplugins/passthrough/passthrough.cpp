// Test plug-in "passthrough": a static model whose state out takes the value
// of its input in at every step (out = in, whatever the step's times).
#include "kernel/kOSPluginInterface.h"

class PassthroughPluginModel : public kOSModel {
public:
  PassthroughPluginModel() : kOSModel("passthrough") {
    defineVariable(&out, "out", false);
    defineInput(&in, "in");
  }
  // A static model states its new state in the derivative cells.
  void modelFunction(double) override { d(out) = in; }
  bool isStatic() override { return true; }

private:
  double out, in;
};

KOS_EXPORT_MODEL_TYPE(PassthroughPluginModel, "passthrough")
