// Test plug-in "nan": produces invalid derivatives: good' = p (p defaults to
// 1), bad' = NaN, huge' = +infinity.
#include <limits>

#include "kernel/kOSPluginInterface.h"

class NaNPluginModel : public kOSModel {
public:
  NaNPluginModel() : kOSModel("nan") {
    defineVariable(&good, "good", false);
    defineVariable(&bad, "bad", false);
    defineVariable(&huge, "huge", false);
    defineParam(&p, "p");
    p = 1.0;
  }
  void modelFunction(double) override {
    d(good) = p;
    d(bad) = std::numeric_limits<double>::quiet_NaN();
    d(huge) = std::numeric_limits<double>::infinity();
  }

private:
  double good, bad, huge, p;
};

KOS_EXPORT_MODEL_TYPE(NaNPluginModel, "nan")
