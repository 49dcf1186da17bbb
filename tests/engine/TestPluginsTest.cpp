// The test-only plug-ins that engine, layout and evaluation tests load from a
// models/ folder: each behaves as its tests rely on when made by the factory
// and stepped from the host.
#include "engine/kOSModelFactory.h"
#include "kernel/kOSModel.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Passed as the accuracy to every solve1Step call, and reused, sometimes times ten, as the
// tolerance of the value checks.
const double kAccuracy = 1e-10;
// Passed as the smallest step to every solve1Step call.
const double kMinStep = 1.0 / 1440;

class TestPluginsTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The plug-ins are installed before the factory is built on the models folder.
    installPlugins({"linear", "decay", "writer", "nan", "passthrough", "integrator"});
    factory = std::make_unique<kOSModelFactory>("models");
  }
  void TearDown() override {
    // The factory and the models it holds go before the base class tears down the temporary
    // folder.
    factory.reset();
    TempDirTest::TearDown();
  }

  // Hands each model back to the factory that made it, through deleteModel, instead of deleting it
  // directly.
  struct Deleter {
    kOSModelFactory* factory;
    void operator()(kOSModel* model) const { factory->deleteModel(model); }
  };
  // EXPECT rather than ASSERT: a type the factory cannot make is reported by name, and the
  // returned pointer then holds null.
  std::unique_ptr<kOSModel, Deleter> make(const std::string& type) {
    kOSModel* model = factory->newModelOfType(type);
    EXPECT_NE(model, nullptr) << type;
    return std::unique_ptr<kOSModel, Deleter>(model, Deleter{factory.get()});
  }
  static double& cell(kOSModel& model, const std::string& name) { return *model.routlet(name); }

  std::unique_ptr<kOSModelFactory> factory;
};

}  // namespace

TEST_F(TestPluginsTest, LinearGrowsByAAndRefusesANegativeA) {
  auto model = make("linear");
  EXPECT_EQ(model->valueForParam("a"), 1.0);  // its default
  model->setValueForParam(2.0, "a");
  model->setStateVariable("y", 1.0);
  // With a = 2 from y = 1 over 0.75 time units: 1 + 2 * 0.75 = 2.5.
  ASSERT_TRUE(model->solve1Step(0.0, 0.75, nullptr, kMinStep, kAccuracy));
  EXPECT_NEAR(cell(*model, "y"), 2.5, kAccuracy);
  model->setValueForParam(-1.0, "a");
  // A negative a makes the step fail, and y keeps its value of 2.5.
  EXPECT_FALSE(model->solve1Step(0.75, 1.0, nullptr, kMinStep, kAccuracy));
  EXPECT_NEAR(cell(*model, "y"), 2.5, kAccuracy);
}

TEST_F(TestPluginsTest, DecayFallsExponentiallyWithItsMeanLossRate) {
  auto model = make("decay");
  model->setValueForParam(0.7, "k");
  model->setStateVariable("c", 4.0);
  ASSERT_TRUE(model->solve1Step(1.0, 3.0, nullptr, kMinStep, kAccuracy));
  // k 0.7 over the two units from 1 to 3 gives 4 e^-1.4; loss is the amount lost divided by the
  // two units.
  EXPECT_NEAR(cell(*model, "c"), 4.0 * std::exp(-1.4), 10 * kAccuracy);
  EXPECT_NEAR(cell(*model, "loss"), 4.0 * (1 - std::exp(-1.4)) / 2.0, 10 * kAccuracy);
  EXPECT_EQ(model->outputDataHeaders(), (std::vector<std::string>{"c", "loss"}));
  EXPECT_EQ(model->variableNames(), std::vector<std::string>{"c"});
}

TEST_F(TestPluginsTest, WriterFailsTheSelfTestAndNaNOnlyWarns) {
  auto writer = make("writer");
  {
    StdoutCapture capture;
    // The writer changes its input container, so the self-test fails and prints an error.
    EXPECT_FALSE(writer->verify());
    EXPECT_EQ(capture.release(), "[Error]: writer changes the value in input container in.\n");
  }
  auto nan = make("nan");
  nan->setValueForParam(1.0, "p");
  StdoutCapture capture;
  // NaN and infinite values only warn: verify still passes and lists the parameter values of the
  // case.
  EXPECT_TRUE(nan->verify());
  EXPECT_EQ(capture.release(),
            "[Warning]: nan produced invalid derivative or flux value (NaN) for bad.\n"
            "[Warning]: nan produced invalid derivative or flux value (infinity) for huge.\n"
            "\tParameter values for this case:\n"
            "\t\tp:\t1.000000\n");
}

TEST_F(TestPluginsTest, PassthroughTakesItsInputWhateverTheStepTimes) {
  auto model = make("passthrough");
  EXPECT_TRUE(model->isStatic());
  double* in = model->rwoutlet("in");
  ASSERT_NE(in, nullptr);
  *in = 3.5;
  // The step runs backwards, from 5 to 4, and still succeeds because the model is static.
  ASSERT_TRUE(model->solve1Step(5.0, 4.0, nullptr, kMinStep, kAccuracy));
  EXPECT_EQ(cell(*model, "out"), 3.5);
  EXPECT_EQ(*in, 3.5);
}

TEST_F(TestPluginsTest, IntegratorIntegratesItsInputAndOffersAKey) {
  auto model = make("integrator");
  double* in = model->rwoutlet("in");
  ASSERT_NE(in, nullptr);
  // area can be read but not written through an outlet; setting it as a parameter moves the
  // readable value.
  EXPECT_EQ(model->rwoutlet("area"), nullptr);
  ASSERT_NE(model->routlet("area"), nullptr);
  EXPECT_EQ(cell(*model, "area"), 1.0);
  model->setValueForParam(4.0, "area");
  EXPECT_EQ(cell(*model, "area"), 4.0);
  *in = 2.0;
  ASSERT_TRUE(model->solve1Step(0.0, 1.5, nullptr, kMinStep, kAccuracy));
  // An input of 2 held over 1.5 time units adds 3 to y.
  EXPECT_NEAR(cell(*model, "y"), 3.0, 10 * kAccuracy);
  EXPECT_EQ(*in, 2.0);
}
