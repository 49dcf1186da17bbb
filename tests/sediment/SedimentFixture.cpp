/*
 * Reads the sediment reference cases and implements the fixture that loads the three plug-ins
 * through a model factory in a temporary directory. SetUp installs the plug-ins, opens the factory
 * on models/ and checks its types. The make overloads build on each other: type, then parameters,
 * then states. Every ModelPtr deletes through the factory, so models made in a test must be gone
 * before TearDown releases it.
 */
#include "SedimentFixture.h"

#include <gtest/gtest.h>

namespace {
// The numbers that follow one marker word ("p", "s", "d" or "scale") of a
// "deriv" or "integ" record, up to the next marker.
std::vector<double> section(const ReferenceRecord& r, const std::string& marker) {
  std::vector<double> values;
  // Fields before the first marker (key, name, type, time) are skipped because inside starts
  // false; for fields "deriv n A 0.5 p 1 2 s 3 d 4 scale 9", the marker "s" yields {3}.
  bool inside = false;
  for (size_t i = 0; i < r.fields.size(); ++i) {
    const std::string& f = r.fields[i];
    if (f == "p" || f == "s" || f == "d" || f == "scale") {
      inside = f == marker;
      continue;
    }
    if (inside) values.push_back(r.number(i));
  }
  return values;
}
}  // namespace

std::vector<SedimentCase> sedimentCases(const std::string& kind) {
  std::vector<SedimentCase> cases;
  for (const ReferenceRecord& r : readReferenceFile("sediment_fate.txt")) {
    // An "at" record only extends the most recently read case when its name matches, so it must
    // follow its "integ" record. For "deriv" it is dropped.
    if (r.key() == "at") {
      if (kind == "integ" && !cases.empty() && cases.back().name == r.fields.at(1)) {
        cases.back().times.push_back(r.number(2));
        cases.back().trajectory.push_back(r.numbers(3));
      }
      continue;
    }
    if (r.key() != kind) continue;
    SedimentCase c;
    c.name = r.fields.at(1);
    c.type = r.fields.at(2);
    if (kind == "deriv") {
      c.t = r.number(3);
      c.derivatives = section(r, "d");
      // at(0) throws when a "deriv" record has no number after "scale".
      c.scale = section(r, "scale").at(0);
    }
    c.parameters = section(r, "p");
    c.states = section(r, "s");
    cases.push_back(c);
  }
  return cases;
}

void SedimentModelTest::SetUp() {
  TempDirTest::SetUp();
  installPlugins({"sediment_a", "sediment_b", "sediment_c"});
  factory.reset(new kOSModelFactory("models"));
  // The vectors are compared element by element, so the factory must list the types in this exact
  // order.
  ASSERT_EQ(factory->modelTypes(), kSedimentTypes);
}

void SedimentModelTest::TearDown() {
  factory.reset();
  TempDirTest::TearDown();
}

SedimentModelTest::ModelPtr SedimentModelTest::make(const std::string& type) {
  ModelPtr model(factory->newModelOfType(type), Deleter{factory.get()});
  EXPECT_NE(model, nullptr) << type;
  return model;
}

SedimentModelTest::ModelPtr SedimentModelTest::make(const std::string& type,
                                                    const std::vector<double>& parameters) {
  ModelPtr model = make(type);
  // Values beyond the 14 known names are ignored, and with fewer values the remaining parameters
  // keep their defaults.
  for (size_t i = 0; i < parameters.size() && i < kSedimentParameters.size(); ++i)
    model->setValueForParam(parameters[i], kSedimentParameters[i]);
  return model;
}

SedimentModelTest::ModelPtr SedimentModelTest::make(const SedimentCase& c) {
  ModelPtr model = make(c.type, c.parameters);
  EXPECT_EQ(static_cast<int>(c.states.size()), model->numStateVariables()) << c.name;
  // A count mismatch is reported, but the overlapping states are still set.
  for (int i = 0; i < model->numStateVariables() && i < static_cast<int>(c.states.size()); ++i)
    model->setStateVariableValue(i, c.states[i]);
  return model;
}

std::vector<double> SedimentModelTest::derivatives(kOSModel& model, double t) {
  model.modelFunction(t);
  std::vector<double> out(model.numStateVariables());
  // copyDerivatives reads what modelFunction just computed, so the call order matters.
  model.copyDerivatives(out.data(), static_cast<int>(out.size()));
  return out;
}

double SedimentModelTest::value(kOSModel& model, const std::string& name) {
  double* cell = model.routlet(name);
  EXPECT_NE(cell, nullptr) << name;
  // A missing name records a failure and gives 0.0, so the caller's comparison still runs.
  return cell != nullptr ? *cell : 0.0;
}
