// Test plug-in "writer": a faulty model that writes into its own input
// (y' = 1, in = y + 1), so the self-test must fail it.
#include "kernel/kOSPluginInterface.h"

class WriterPluginModel : public kOSModel {
public:
  WriterPluginModel() : kOSModel("writer") {
    defineVariable(&y, "y", false);
    defineInput(&in, "in");
  }
  void modelFunction(double) override {
    d(y) = 1.0;
    in = y + 1.0;
  }

private:
  double y, in;
};

KOS_EXPORT_MODEL_TYPE(WriterPluginModel, "writer")
