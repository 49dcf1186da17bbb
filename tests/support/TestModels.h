// Small in-process model types for tests of the kernel, the engine, the layout
// and the evaluation. Each is a kOSModel built into the test program (no
// plug-in loading), with public members so that tests can set and read states,
// inputs and parameters directly. Parameter defaults are set after the
// declarations, so a model that no store overrides still behaves sensibly.
//
// Type name / class          states (step-averaged marked ~)   inputs  parameters
//   "linear"    LinearTestModel        y                        -       a = 1
//   "decay"     DecayTestModel         c, ~loss                 -       k = 1
//   "stiff"     StiffLinearTestModel   y1, y2                   -       k1 = 1000, k2 = 1
//   "robertson" RobertsonTestModel     y1, y2, y3               -       k1, k2, k3 (classic)
//   "static"    StaticTestModel        count, time (static)     -       increment = 1
//   "nan"       NaNTestModel           good, bad, huge          -       p = 1
//   "writer"    InputWriterTestModel   y                        in      -
//   "input"     InputTestModel         y                        in      scale = 1
//   "counting"  CountingTestModel      y                        -       a = 1
//   "stray"     StrayReferenceTestModel y                       -       -
#pragma once

#include "kernel/kOSModel.h"

// y' = a. Closed form y(t) = y(t0) + a (t - t0). Its parameter check fails for
// a < 0 (a step then must fail and change nothing).
class LinearTestModel : public kOSModel {
public:
  LinearTestModel();
  void modelFunction(double t) override;
  bool verifyParameters() override;
  double y, a;
};

// c' = -k c, with the step-averaged output loss (loss' = k c): after an
// integrated step from t0 to t1, loss holds the mean loss rate over the step,
// c(t0) (1 - exp(-k (t1 - t0))) / (t1 - t0).
class DecayTestModel : public kOSModel {
public:
  DecayTestModel();
  void modelFunction(double t) override;
  double c, loss, k;
};

// A stiff linear chain: y1' = -k1 y1, y2' = k1 y1 - k2 y2 (k1 = 1000, k2 = 1).
// Closed form: y1 = y1(0) e^{-k1 t};
// y2 = y2(0) e^{-k2 t} + y1(0) k1 / (k2 - k1) (e^{-k1 t} - e^{-k2 t}).
class StiffLinearTestModel : public kOSModel {
public:
  StiffLinearTestModel();
  void modelFunction(double t) override;
  double y1, y2, k1, k2;
};

// The Robertson chemical kinetics problem, the classic stiff reference:
// y1' = -k1 y1 + k2 y2 y3, y2' = k1 y1 - k2 y2 y3 - k3 y2^2, y3' = k3 y2^2,
// with k1 = 0.04, k2 = 1e4, k3 = 3e7; usually started from (1, 0, 0).
class RobertsonTestModel : public kOSModel {
public:
  RobertsonTestModel();
  void modelFunction(double t) override;
  double y1, y2, y3, k1, k2, k3;
};

// A static model (isStatic true): each step states the new state in the
// derivative cells: count becomes count + increment, time becomes the step's
// start time t.
class StaticTestModel : public kOSModel {
public:
  StaticTestModel();
  void modelFunction(double t) override;
  bool isStatic() override;
  double count, time, increment;
};

// Produces invalid derivatives: good' = p (finite), bad' = NaN,
// huge' = +infinity.
class NaNTestModel : public kOSModel {
public:
  NaNTestModel();
  void modelFunction(double t) override;
  double good, bad, huge, p;
};

// A faulty model that writes into its own input: y' = 1 and in = y + 1, so
// the input never keeps the value a link wrote.
class InputWriterTestModel : public kOSModel {
public:
  InputWriterTestModel();
  void modelFunction(double t) override;
  double y, in;
};

// Integrates its input: y' = scale * in. The input is also its only writable
// port ("in").
class InputTestModel : public kOSModel {
public:
  InputTestModel();
  void modelFunction(double t) override;
  double y, in, scale;
};

// LinearTestModel's equation (y' = a) that counts how often its parameters
// were pulled from the store.
class CountingTestModel : public kOSModel {
public:
  CountingTestModel();
  void modelFunction(double t) override;
  void updateParameters() override;
  int refreshes = 0;
  double y, a;
};

// A faulty model whose model function also assigns a derivative through d()
// to a member that is no declared state variable (notAState = 5, besides
// y' = 1). derivativeCellCount() shows whether a lookup added an entry.
class StrayReferenceTestModel : public kOSModel {
public:
  StrayReferenceTestModel();
  void modelFunction(double t) override;
  int derivativeCellCount() const { return static_cast<int>(derivativeCells.size()); }
  double y, notAState;
};
