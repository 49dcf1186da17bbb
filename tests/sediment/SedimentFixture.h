// Shared set-up of the sediment model tests: the three shipped plug-ins are
// copied into models/ of a temporary working directory and loaded through
// the model factory, exactly as layoutrunner loads them, and every model is
// driven through the kOSModel interface only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/kOSModelFactory.h"
#include "kernel/kOSModel.h"
#include "support/ReferenceData.h"
#include "support/TempDirTest.h"

// Parameter names in the order of the reference records.
const std::vector<std::string> kSedimentParameters = {"kwpm", "kspm", "kspn", "ksmn", "kwmc",
                                                      "ksmc", "Koc",  "dKoc", "focsed", "D_p",
                                                      "D_m",  "theta", "Zwc", "Zs"};

// A reference case of tests/reference/sediment_fate.txt (from sediment_fate.py):
// a "deriv" record (derivatives at fixed states) or an "integ" record with
// its "at" records (states over one day).
struct SedimentCase {
  std::string name;
  std::string type;
  double t = 0.0;
  std::vector<double> parameters;   // in kSedimentParameters order
  std::vector<double> states;       // declaration order (initial states for "integ")
  std::vector<double> derivatives;  // "deriv" only
  double scale = 0.0;               // "deriv" only: the largest term
  std::vector<double> times;        // "integ" only: output times ...
  std::vector<std::vector<double>> trajectory;  // ... and the states there
};

std::vector<SedimentCase> sedimentCases(const std::string& kind);

class SedimentModelTest : public TempDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  struct Deleter {
    kOSModelFactory* factory;
    void operator()(kOSModel* model) const { factory->deleteModel(model); }
  };
  using ModelPtr = std::unique_ptr<kOSModel, Deleter>;

  // A new model of the type, destroyed through its plug-in.
  ModelPtr make(const std::string& type);
  // A model with the case's parameters (set directly) and states.
  ModelPtr make(const SedimentCase& c);
  // A model of the type with the given parameter values (kSedimentParameters
  // order) and all states 0.
  ModelPtr make(const std::string& type, const std::vector<double>& parameters);

  // The derivatives at time t in declaration order.
  static std::vector<double> derivatives(kOSModel& model, double t);
  // Value of the state variable or parameter called name.
  static double value(kOSModel& model, const std::string& name);

  std::unique_ptr<kOSModelFactory> factory;
};

const std::vector<std::string> kSedimentTypes = {"oecd_308_A", "oecd_308_B", "oecd_308_C"};
