// Initial values: the order of their sources (store by id, store for all,
// layout by model id, layout default) and the unknown-variable report.
#include "kernel/kOSInitialValues.h"

#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct StoreEntry {
  std::string name, id;
  double value;
};

struct PrecedenceCase {
  const char* what;
  std::vector<StoreEntry> store;  // empty id: a parameter for every model
  double expectM1;                // Ps of model m1
  double expectOther;             // Ps of model m2
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.what; }

// The layout gives Ps a default of 1 and the value 2 for m1 in every case;
// the store entries decide the rest.
class InitialValuePrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

// What a model does for each state variable at the start of a run.
double startValue(kOSInitialValues& values, const std::string& variable, const std::string& id) {
  if (values.hasValueForVariable(variable, id)) return values.valueForVariable(variable, id);
  if (values.hasDefaultValueForVariable(variable)) return values.defaultValueForVariable(variable);
  return 0.0;
}

TEST_P(InitialValuePrecedence, ModelStartsFromFirstSourceThatKnowsTheVariable) {
  const PrecedenceCase& c = GetParam();
  kOSParameterManager store;
  for (const StoreEntry& e : c.store) store.initParam(e.name, e.id, e.value);
  kOSInitialValues values;
  values.setDefaultValueForVariable(1.0, "Ps");
  values.setValueForVariable(2.0, "Ps", "m1");
  values.setParameterManager(&store);

  StdoutCapture capture;
  EXPECT_EQ(startValue(values, "Ps", "m1"), c.expectM1);
  EXPECT_EQ(startValue(values, "Ps", "m2"), c.expectOther);
  EXPECT_EQ(capture.release(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, InitialValuePrecedence,
    ::testing::Values(
        PrecedenceCase{"layout only", {}, 2.0, 1.0},
        PrecedenceCase{"store Ps@0 for all beats the layout's value for m1", {{"Ps@0", "", 7}}, 7.0,
                       7.0},
        PrecedenceCase{"store Ps@0 for m1 beats store Ps@0 for all",
                       {{"Ps@0", "", 7}, {"Ps@0", "m1", 9}}, 9.0, 7.0},
        PrecedenceCase{"store (Ps, m1) beats store Ps@0 for all",
                       {{"Ps@0", "", 4}, {"Ps", "m1", 3}}, 3.0, 4.0},
        PrecedenceCase{"store (Ps@0, m1) beats store (Ps, m1)",
                       {{"Ps", "m1", 3}, {"Ps@0", "m1", 5}}, 5.0, 1.0},
        PrecedenceCase{"store Ps@0 for all beats store Ps for all",
                       {{"Ps", "", 6}, {"Ps@0", "", 8}}, 8.0, 8.0},
        PrecedenceCase{"store Ps for all beats the layout", {{"Ps", "", 6}}, 6.0, 6.0},
        PrecedenceCase{"a store entry for another model changes nothing here",
                       {{"Ps@0", "m3", 9}}, 2.0, 1.0}),
    [](const ::testing::TestParamInfo<PrecedenceCase>& info) {
      return "case" + std::to_string(info.index);
    });

TEST(InitialValues, WithoutAnySourceNothingIsKnownAndTheLookupReportsIt) {
  kOSInitialValues values;
  StdoutCapture capture;
  EXPECT_FALSE(values.hasValueForVariable("Ps", "m1"));
  EXPECT_FALSE(values.hasDefaultValueForVariable("Ps"));
  EXPECT_EQ(values.defaultValueForVariable("Ps"), 0.0);
  EXPECT_EQ(capture.text(), "");  // only valueForVariable reports
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 0.0);
  EXPECT_EQ(capture.release(),
            "[Error]: Requesting initial value for the unknown variable \"Ps\".\n");
}

TEST(InitialValues, HasValueTestsOnlyTheModelSpecificSources) {
  kOSParameterManager store;
  store.initParam("Pw", "", 4.0);
  store.initParam("Sd", "m1", 5.0);
  kOSInitialValues values;
  values.setDefaultValueForVariable(1.0, "Ps");
  values.setParameterManager(&store);

  // Defaults and store entries without id are not specific to a model...
  EXPECT_FALSE(values.hasValueForVariable("Ps", "m1"));
  EXPECT_FALSE(values.hasValueForVariable("Pw", "m1"));
  EXPECT_TRUE(values.hasDefaultValueForVariable("Pw"));
  // ...but valueForVariable still finds them, without a report.
  StdoutCapture capture;
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 1.0);
  EXPECT_EQ(values.valueForVariable("Pw", "m1"), 4.0);
  EXPECT_EQ(capture.release(), "");
  // A store entry with an id is no default for anybody.
  EXPECT_TRUE(values.hasValueForVariable("Sd", "m1"));
  EXPECT_FALSE(values.hasValueForVariable("Sd", "m2"));
  EXPECT_FALSE(values.hasDefaultValueForVariable("Sd"));
}

TEST(InitialValues, EmptyModelIdTestsTheStoreEntriesWithoutId) {
  kOSParameterManager store;
  store.initParam("Ps@0", "", 7.0);
  store.initParam("Pw", "", 3.0);
  kOSInitialValues values;
  values.setParameterManager(&store);
  EXPECT_TRUE(values.hasValueForVariable("Ps", ""));
  EXPECT_TRUE(values.hasValueForVariable("Pw", ""));
  EXPECT_FALSE(values.hasValueForVariable("Sd", ""));
  EXPECT_EQ(values.valueForVariable("Ps", ""), 7.0);
}

TEST(InitialValues, LaterValueReplacesEarlierAndStoreCanBeDetached) {
  kOSParameterManager store;
  store.initParam("Ps@0", "", 7.0);
  kOSInitialValues values;
  values.setValueForVariable(2.0, "Ps", "m1");
  values.setValueForVariable(3.0, "Ps", "m1");
  values.setDefaultValueForVariable(1.0, "Ps");
  values.setDefaultValueForVariable(4.0, "Ps");
  values.setParameterManager(&store);
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 7.0);
  values.setParameterManager(nullptr);
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 3.0);
  EXPECT_EQ(values.valueForVariable("Ps", "m2"), 4.0);
  EXPECT_EQ(values.defaultValueForVariable("Ps"), 4.0);
}

TEST(InitialValues, StoreValuesAreReadAtLookupTime) {
  // Calibration writes the store's plain values between runs: the next run
  // must start from the new value.
  kOSParameterManager store;
  store.initParam("Ps@0", "m1", 7.0);
  kOSInitialValues values;
  values.setParameterManager(&store);
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 7.0);
  store.setPlainValues(std::vector<double>{11.0});
  EXPECT_EQ(values.valueForVariable("Ps", "m1"), 11.0);
}

}  // namespace
