// The model self-test: unknown derivative references, invalid derivatives,
// uninitialised parameters, model functions that write their inputs, and the
// restoring of values and of the normal derivative lookup.
#include "kernel/kOSModel.h"

#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// One evaluation with the model's own values, then ten random trials.
const int kEvaluations = 11;

// Records the values its model function sees; references an undeclared
// member only when its parameter p differs from the configured 0, that is
// in the random trials but not in the first evaluation.
class RecordingModel : public kOSModel {
public:
  RecordingModel() : kOSModel("recording") {
    defineVariable(&y, "y", false);
    defineInput(&in1, "in1");
    defineInput(&in2, "in2");
    defineParam(&p, "p");
    defineParam(&q, "q");
  }
  void modelFunction(double) override {
    seenP.push_back(p);
    seenIn1.push_back(in1);
    d(y) = in1 + in2 * q;
    if (p != 0.0) d(stray) = 1.0;
  }
  double y, in1, in2, p, q;
  double stray = 0.0;
  std::vector<double> seenP, seenIn1;
};

// Parameters declared out of byte order: B < a < b.
class UnsortedParameterModel : public kOSModel {
public:
  UnsortedParameterModel() : kOSModel("unsorted") {
    defineVariable(&y, "y", false);
    defineParam(&b, "b");
    defineParam(&B, "B");
    defineParam(&a, "a");
  }
  void modelFunction(double) override { d(y) = a + b + B; }
  double y, a, b, B;
};

TEST(ModelSelfTest, UnknownReferenceInFirstEvaluationFails) {
  StrayReferenceTestModel m;
  StdoutCapture capture;
  EXPECT_FALSE(m.verify());
  // Every reference is reported, the trials' ones too.
  EXPECT_EQ(capture.release(),
            repeated("[Error]: Unknown variable referenced with d() or F() in stray.\n",
                     kEvaluations));
  EXPECT_EQ(m.derivativeCellCount(), 1);
}

TEST(ModelSelfTest, UnknownReferenceOnlyInTrialsIsReportedButPasses) {
  RecordingModel m;
  kOSParameterManager store;
  m.bind(&store);
  m.setValueForParam(0.0, "p");
  m.setValueForParam(1.0, "q");
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  EXPECT_EQ(capture.release(),
            repeated("[Error]: Unknown variable referenced with d() or F() in recording.\n",
                     kEvaluations - 1));
}

TEST(ModelSelfTest, InvalidDerivativesWarnOncePerVariableAndPass) {
  NaNTestModel m;
  m.setModelId("n1");
  m.setValueForParam(2.5, "ghost");  // set directly, never declared
  kOSParameterManager store;
  store.initParam("p", "", 0.25);
  m.bind(&store);
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  EXPECT_EQ(capture.release(),
            "[Warning]: nan produced invalid derivative or flux value (NaN) for bad.\n"
            "[Warning]: nan produced invalid derivative or flux value (infinity) for huge.\n"
            "\tParameter values for this case:\n"
            "\t\tghost:\t<undefined>\n"
            "\t\tp:\t0.250000\n"
            "[Error]: Could not restore ghost in nan.\n");
  EXPECT_EQ(m.p, 0.25);
}

TEST(ModelSelfTest, ModelThatWritesItsInputFailsAndIsReportedOnce) {
  InputWriterTestModel m;
  m.in = 7.0;
  m.y = 2.0;
  StdoutCapture capture;
  EXPECT_FALSE(m.verify());
  EXPECT_EQ(capture.release(), "[Error]: writer changes the value in input container in.\n");
  EXPECT_EQ(m.in, 7.0);
  EXPECT_EQ(m.y, 2.0);
}

TEST(ModelSelfTest, UndeclaredDirectParameterCannotBeRestoredButPasses) {
  LinearTestModel m;
  m.setModelId("m1");
  m.setValueForParam(3.0, "a");
  m.setValueForParam(9.0, "ghost");
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  // Both count as initialised: they were set directly on the model.
  EXPECT_EQ(capture.release(), "[Error]: Could not restore ghost in linear.\n");
  EXPECT_EQ(m.a, 3.0);
}

TEST(ModelSelfTest, UnboundModelListsEveryParameterInByteOrder) {
  UnsortedParameterModel m;
  m.setModelId("m7");
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  EXPECT_EQ(capture.release(),
            "[Warning]: Parameter B of m7 is not initialized.\n"
            "[Warning]: Parameter a of m7 is not initialized.\n"
            "[Warning]: Parameter b of m7 is not initialized.\n");
}

TEST(ModelSelfTest, ParameterCountsAsInitialisedByAttributeBareNameOrDirectSet) {
  UnsortedParameterModel m;
  m.setModelId("m7");
  m.setModelFlags({"sed1", "sed2"});
  kOSParameterManager store;
  store.initParam("a", "sed2", 1.0);  // through the second attribute
  store.initParam("b", "", 2.0);      // bare name
  store.initParam("B", "m7", 3.0);    // keyed by the model id: not an attribute
  m.bind(&store);
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  EXPECT_EQ(capture.text(), "[Warning]: Parameter B of m7 is not initialized.\n");
  m.setValueForParam(4.0, "B");
  EXPECT_TRUE(m.verify());
  EXPECT_EQ(capture.release(), "[Warning]: Parameter B of m7 is not initialized.\n");
}

TEST(ModelSelfTest, TrialsDrawInputsAndParametersAndEverythingIsRestored) {
  RecordingModel m;
  m.setValueForParam(0.0, "p");
  m.setValueForParam(1.5, "q");
  m.in1 = 4.0;
  m.in2 = -2.0;
  m.y = 6.0;
  StdoutCapture capture;
  m.verify();
  capture.release();

  ASSERT_EQ(m.seenP.size(), static_cast<size_t>(kEvaluations));
  EXPECT_EQ(m.seenP[0], 0.0);
  EXPECT_EQ(m.seenIn1[0], 4.0);
  for (int i = 1; i < kEvaluations; ++i) {
    EXPECT_NE(m.seenP[i], m.seenP[i - 1]);
    EXPECT_NE(m.seenIn1[i], m.seenIn1[i - 1]);
  }
  EXPECT_EQ(m.p, 0.0);
  EXPECT_EQ(m.q, 1.5);
  EXPECT_EQ(m.in1, 4.0);
  EXPECT_EQ(m.in2, -2.0);
  EXPECT_EQ(m.y, 6.0);
}

TEST(ModelSelfTest, NormalLookupIsBackAfterwards) {
  StrayReferenceTestModel m;
  {
    StdoutCapture capture;
    m.verify();
  }
  StdoutCapture capture;
  m.modelFunction(0.0);  // the normal lookup hands out the scratch cell silently
  EXPECT_EQ(capture.release(), "");
  double cell = -1.0;
  m.copyDerivatives(&cell, 1);
  EXPECT_EQ(cell, 1.0);
  EXPECT_EQ(m.derivativeCellCount(), 1);
}

TEST(ModelSelfTest, ReferenceFlagLeftByTrialsDoesNotFailTheNextRun) {
  // The random trials of the first run reference the undeclared member and
  // leave the flag set; the next run clears it before its first evaluation.
  RecordingModel m;
  m.setValueForParam(0.0, "p");
  m.setValueForParam(0.0, "q");
  StdoutCapture capture;
  EXPECT_TRUE(m.verify());
  EXPECT_TRUE(m.verify());
}

}  // namespace
