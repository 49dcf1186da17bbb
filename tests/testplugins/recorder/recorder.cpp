// Test plug-in "recorder": a static model that records the order in which
// the host sets its own parameters. Every direct set of parameter B or a
// appends the value as one decimal digit to trace (trace = 10 trace + value),
// so setting B = 1 and then a = 2 leaves trace at 12, the other order at 21.
// The set itself goes through to the base class as usual.
#include "kernel/kOSPluginInterface.h"

class RecorderPluginModel : public kOSModel {
public:
  RecorderPluginModel() : kOSModel("recorder") {
    defineVariable(&trace, "trace", false);
    defineParam(&B, "B");
    defineParam(&a, "a");
    trace = 0.0;
    B = 0.0;
    a = 0.0;
  }
  using kOSModel::setValueForParam;
  void setValueForParam(double value, std::string name) override {
    if (name == "B" || name == "a") {
      trace = 10.0 * trace + value;
    }
    kOSModel::setValueForParam(value, name);
  }
  void modelFunction(double) override { d(trace) = trace; }
  bool isStatic() override { return true; }

private:
  double trace, B, a;
};

KOS_EXPORT_MODEL_TYPE(RecorderPluginModel, "recorder")
