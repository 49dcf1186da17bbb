/*
 * Defines the test models' constructors and model functions: each constructor registers its
 * members with the kOSModel base under the names given, then sets parameter defaults, and each
 * model function writes its results through d() for the registered states.
 */
#include "support/TestModels.h"

#include <limits>

LinearTestModel::LinearTestModel() : kOSModel("linear") {
  // The third argument marks step-averaged states; only DecayTestModel's loss passes true.
  defineVariable(&y, "y", false);
  defineParam(&a, "a");
  a = 1.0;
}

void LinearTestModel::modelFunction(double) { d(y) = a; }

// A negative slope fails the check; zero passes.
bool LinearTestModel::verifyParameters() { return a >= 0.0; }

DecayTestModel::DecayTestModel() : kOSModel("decay") {
  defineVariable(&c, "c", false);
  defineVariable(&loss, "loss", true);
  defineParam(&k, "k");
  k = 1.0;
}

void DecayTestModel::modelFunction(double) {
  // The two derivatives cancel, so whatever c loses over a step, loss gains.
  d(c) = -k * c;
  d(loss) = k * c;
}

StiffLinearTestModel::StiffLinearTestModel() : kOSModel("stiff") {
  defineVariable(&y1, "y1", false);
  defineVariable(&y2, "y2", false);
  defineParam(&k1, "k1");
  defineParam(&k2, "k2");
  k1 = 1000.0;
  k2 = 1.0;
}

void StiffLinearTestModel::modelFunction(double) {
  // With y1 = 1, y1' = -1000, a thousand times faster than y2 decays with k2 = 1; that gap is what
  // makes the system stiff.
  d(y1) = -k1 * y1;
  d(y2) = k1 * y1 - k2 * y2;
}

RobertsonTestModel::RobertsonTestModel() : kOSModel("robertson") {
  defineVariable(&y1, "y1", false);
  defineVariable(&y2, "y2", false);
  defineVariable(&y3, "y3", false);
  defineParam(&k1, "k1");
  defineParam(&k2, "k2");
  defineParam(&k3, "k3");
  k1 = 0.04;
  k2 = 1.0e4;
  k3 = 3.0e7;
}

void RobertsonTestModel::modelFunction(double) {
  d(y1) = -k1 * y1 + k2 * y2 * y3;
  // The three derivatives sum to zero, so y1 + y2 + y3 stays constant.
  d(y2) = k1 * y1 - k2 * y2 * y3 - k3 * y2 * y2;
  d(y3) = k3 * y2 * y2;
}

StaticTestModel::StaticTestModel() : kOSModel("static") {
  defineVariable(&count, "count", false);
  defineVariable(&time, "time", false);
  defineParam(&increment, "increment");
  increment = 1.0;
}

void StaticTestModel::modelFunction(double t) {
  // For this static model d() holds the next value, not a rate: count 2 with increment 1 gives 3.
  d(count) = count + increment;
  d(time) = t;
}

bool StaticTestModel::isStatic() { return true; }

NaNTestModel::NaNTestModel() : kOSModel("nan") {
  defineVariable(&good, "good", false);
  defineVariable(&bad, "bad", false);
  defineVariable(&huge, "huge", false);
  defineParam(&p, "p");
  p = 1.0;
}

void NaNTestModel::modelFunction(double) {
  d(good) = p;
  // NaN and infinity are written deliberately, so that tests can check how invalid derivatives are
  // caught.
  d(bad) = std::numeric_limits<double>::quiet_NaN();
  d(huge) = std::numeric_limits<double>::infinity();
}

InputWriterTestModel::InputWriterTestModel() : kOSModel("writer") {
  defineVariable(&y, "y", false);
  defineInput(&in, "in");
}

void InputWriterTestModel::modelFunction(double) {
  d(y) = 1.0;
  in = y + 1.0;
}

InputTestModel::InputTestModel() : kOSModel("input") {
  defineVariable(&y, "y", false);
  defineInput(&in, "in");
  defineParam(&scale, "scale");
  scale = 1.0;
}

void InputTestModel::modelFunction(double) { d(y) = scale * in; }

CountingTestModel::CountingTestModel() : kOSModel("counting") {
  defineVariable(&y, "y", false);
  defineParam(&a, "a");
  a = 1.0;
}

void CountingTestModel::modelFunction(double) { d(y) = a; }

void CountingTestModel::updateParameters() {
  // Counts each call, before the base refresh runs, whether or not any value changed.
  ++refreshes;
  kOSModel::updateParameters();
}

// notAState is never registered, so it is initialised here.
StrayReferenceTestModel::StrayReferenceTestModel() : kOSModel("stray"), notAState(0.0) {
  defineVariable(&y, "y", false);
}

void StrayReferenceTestModel::modelFunction(double) {
  d(y) = 1.0;
  // Asks d() for a member that defineVariable never saw; derivativeCellCount shows whether this
  // added a cell.
  d(notAState) = 5.0;
}
