// Test plug-in "decay": c' = -k c (k defaults to 1), so c(t) = c(t0)
// e^(-k (t - t0)), with the step-averaged output loss (loss' = k c): after a
// step from t0 to t1 it holds the mean loss rate c(t0) (1 - e^(-k (t1 - t0)))
// / (t1 - t0).
#include "kernel/kOSPluginInterface.h"

class DecayPluginModel : public kOSModel {
public:
  DecayPluginModel() : kOSModel("decay") {
    defineVariable(&c, "c", false);
    defineVariable(&loss, "loss", true);
    defineParam(&k, "k");
    k = 1.0;
  }
  void modelFunction(double) override {
    d(c) = -k * c;
    d(loss) = k * c;
  }

private:
  double c, loss, k;
};

KOS_EXPORT_MODEL_TYPE(DecayPluginModel, "decay")
