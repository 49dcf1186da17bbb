// A model type for tests of links and of the solver's network logic. Its step
// needs no integration: it records the call (with what its inputs held at
// that moment) into a log shared by a whole network, then sets
//   out = in + in2 + bias
// so that each model passes on what reached it. A step fails when `fail` is
// set; a failed step still records itself but changes nothing.
//
// Declared: plain states out, level; step-averaged state rate; inputs in, in2;
// parameters bias, size. `size` and `level` serve as proportion keys.
#pragma once

#include <string>
#include <vector>

#include "kernel/kOSModel.h"

class NetworkTestModel : public kOSModel {
public:
  // One recorded step.
  struct Call {
    std::string id;
    double t0, t1;
    kOSInitialValues* initialValues;
    double minStep, accuracy;
    double in, in2;
  };

  NetworkTestModel(std::string modelId, std::vector<Call>* sharedLog) : kOSModel("network"), log(sharedLog) {
    defineVariable(&out, "out", false);
    defineVariable(&rate, "rate", true);
    defineVariable(&level, "level", false);
    defineInput(&in, "in");
    defineInput(&in2, "in2");
    defineParam(&bias, "bias");
    defineParam(&size, "size");
    setModelId(modelId);
  }

  bool solve1Step(double t0, double t1, kOSInitialValues* initialValues, double minStep,
                  double accuracy) override {
    if (log != nullptr) log->push_back({modelId(), t0, t1, initialValues, minStep, accuracy, in, in2});
    if (fail) return false;
    out = in + in2 + bias;
    return true;
  }

  void modelFunction(double) override {}

  double out, rate, level, in, in2, bias, size;
  bool fail = false;

private:
  std::vector<Call>* log;
};
