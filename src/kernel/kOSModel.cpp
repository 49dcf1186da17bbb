#include "kernel/kOSModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/kOSInitialValues.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/kOSLSODAIntegrator.h"
#include "numerics/kOSRandomNormalGenerator.h"

namespace {
// A parameter declared with this ending is registered with kAt0Registered:
// the initial values look for "<variable>@0", which is no valid C++ name.
const char kAt0Declared[] = "__AT0";
const char kAt0Registered[] = "@0";

// The slot table of the derivative lookup may span this many slots per state
// variable plus a fixed allowance (parameters and inputs usually lie between
// the states) before the state members count as too far apart for it.
const std::uintptr_t kSlotsPerState = 4;
const std::uintptr_t kSlotAllowance = 64;
const std::uintptr_t kSlotSize = sizeof(double);
}  // namespace

double* kOSDelta(kOSModel* model, double* state) {
  if (double* cell = model->slotCell(state)) return cell;
  auto it = model->derivativeCells.find(state);
  // An undeclared member must neither enter the table nor make d() write into
  // memory the model does not own: it gets the scratch cell.
  return it != model->derivativeCells.end() ? it->second : model->scratchCell;
}

double* kOSDiagnosticDelta(kOSModel* model, double* state) {
  double* cell = kOSDelta(model, state);
  if (cell != model->scratchCell) return cell;
  printf("[Error]: Unknown variable referenced with d() or F() in %s.\n", model->type.c_str());
  model->unknownReference = true;
  return model->scratchCell;
}

bool hasEnding(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

kOSModel::kOSModel(std::string typeName)
    : manager(nullptr),
      id("<unnamed>"),
      scratchCell(new double(0.0)),
      unknownReference(false),
      derivativeLookup(kOSDelta),
      type(std::move(typeName)),
      slotBase(0),
      lowestState(0),
      highestState(0),
      integratorWork() {}

kOSModel::~kOSModel() {
  // A model released while still bound must not stay in the store's list,
  // where the next refresh would call into freed memory.
  if (manager != nullptr) manager->detachRequest(this);
  for (auto& entry : derivativeCells) delete entry.second;
  delete scratchCell;
  kOSLSODAIntegrator::release(integratorWork);
}

// --- declarations -----------------------------------------------------------

void kOSModel::defineParam(double* member, const char* name) {
  if (member == nullptr) return;
  std::string registered = name != nullptr ? name : "";
  if (hasEnding(registered, kAt0Declared)) {
    registered.replace(registered.size() - (sizeof(kAt0Declared) - 1), std::string::npos,
                       kAt0Registered);
  }
  parameterCells[registered] = member;
  directlySet[registered] = false;
  *member = 0.0;
}

void kOSModel::defineVariable(double* member, const char* name, bool averaged) {
  stateVariables.push_back(member);
  stateNames.push_back(name != nullptr ? name : "");
  *member = 0.0;
  double*& cell = derivativeCells[member];
  double* replaced = cell;
  cell = new double(0.0);
  indexDerivativeCell(member, cell, replaced);
  delete replaced;  // a member declared again gets a fresh cell
  stepAveraged.push_back(averaged);
}

void kOSModel::indexDerivativeCell(const double* member, double* cell, double* replaced) {
  // A member declared again shares the new cell with its earlier entries.
  if (replaced != nullptr) std::replace(stateCells.begin(), stateCells.end(), replaced, cell);
  stateCells.push_back(cell);

  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(member);
  const bool first = stateCells.size() == 1;
  lowestState = first ? address : std::min(lowestState, address);
  highestState = first ? address : std::max(highestState, address);
  const std::uintptr_t span = (highestState - lowestState) / kSlotSize + 1;
  if (span > kSlotsPerState * stateCells.size() + kSlotAllowance) {
    slotCells.clear();  // too far apart: the map is searched
    return;
  }
  // Inside the table (an address below slotBase wraps to a large offset):
  // one slot to fill, unless the member lies off the grid of slots.
  const std::uintptr_t offset = address - slotBase;
  if (!slotCells.empty() && offset / kSlotSize < slotCells.size()) {
    if (offset % kSlotSize == 0) {
      slotCells[offset / kSlotSize] = cell;
    } else {
      slotCells.clear();
    }
    return;
  }
  // Rebuild with as many spare slots on either side as the members span, so
  // that members declared in ascending or descending order of their
  // addresses rebuild the table only a few times.
  const std::uintptr_t below = std::min(span, lowestState / kSlotSize);
  slotBase = lowestState - below * kSlotSize;
  slotCells.assign(below + 2 * span, scratchCell);
  for (size_t i = 0; i < stateVariables.size(); ++i) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(stateVariables[i]) - slotBase;
    if (at % kSlotSize != 0) {
      slotCells.clear();  // members off one grid of doubles: the map is searched
      return;
    }
    slotCells[at / kSlotSize] = stateCells[i];
  }
}

void kOSModel::defineInput(double* member, const char* name) {
  inputs.push_back(member);
  *member = 0.0;
  inputNames.push_back(name != nullptr ? name : "");
}

// --- parameters -------------------------------------------------------------

void kOSModel::setValueForParam(double value, std::string name) {
  directlySet[name] = true;
  double*& member = parameterCells[name];
  if (member != nullptr) *member = value;
}

double kOSModel::valueForParam(std::string name) {
  double* member = parameterCells[name];
  return member != nullptr ? *member : 0.0;
}

bool kOSModel::hasValueForParam(std::string name) {
  if (manager != nullptr && manager->hasValueForParam(name)) return true;
  return parameterCells.count(name) != 0;
}

void kOSModel::bind(kOSParameterManager* store) {
  if (store == nullptr) return;
  manager = store;
  manager->bindRequest(this);
  updateParameters();
}

void kOSModel::detach() {
  if (manager != nullptr) manager->detachRequest(this);
  manager = nullptr;
}

void kOSModel::updateParameters() {
  if (manager == nullptr) return;
  for (auto& entry : parameterCells) {
    double* member = entry.second;
    if (member == nullptr) continue;
    const std::string& name = entry.first;
    bool found = false;
    // An entry keyed with one of the model's attributes wins over the bare
    // name; the attributes are tried in the order they were given.
    for (const std::string& attribute : modelFlags) {
      if (manager->hasValueForParam(name, attribute)) {
        *member = manager->valueForParam(name, attribute);
        found = true;
        break;
      }
    }
    if (!found && manager->hasValueForParam(name)) *member = manager->valueForParam(name);
  }
}

// --- identity ---------------------------------------------------------------

void kOSModel::setModelId(std::string newId) { id = std::move(newId); }

std::string kOSModel::modelId() const { return id; }

std::string kOSModel::modelType() const { return type; }

void kOSModel::setModelFlags(std::vector<std::string> flags) {
  modelFlags = std::move(flags);
  updateParameters();
}

// --- ports and state --------------------------------------------------------

double* kOSModel::rwoutlet(std::string name) const {
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputNames[i] == name) return inputs[i];
  }
  return nullptr;
}

double* kOSModel::routlet(std::string name) const {
  for (size_t i = 0; i < stateVariables.size(); ++i) {
    if (stateNames[i] == name) return stateVariables[i];
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputNames[i] == name) return inputs[i];
  }
  auto it = parameterCells.find(name);
  return it != parameterCells.end() ? it->second : nullptr;
}

void kOSModel::resetState() {
  for (double* state : stateVariables) *state = 0.0;
  for (double* input : inputs) *input = 0.0;
}

void kOSModel::setStateVariable(std::string name, double value) {
  for (size_t i = 0; i < stateVariables.size(); ++i) {
    if (stateNames[i] == name) {
      *stateVariables[i] = value;
      return;
    }
  }
}

// --- header lists -----------------------------------------------------------

std::vector<std::string> kOSModel::outputDataHeaders() const {
  std::vector<std::string> headers = variableNames();
  for (size_t i = 0; i < stateNames.size(); ++i) {
    if (stepAveraged[i]) headers.push_back(stateNames[i]);
  }
  return headers;
}

std::vector<std::string> kOSModel::inputDataHeaders() const { return inputNames; }

std::vector<std::string> kOSModel::parameters() const {
  std::vector<std::string> names;
  for (const auto& entry : parameterCells) {
    if (entry.second != nullptr) names.push_back(entry.first);
  }
  return names;
}

int kOSModel::numVariables() const {
  int count = 0;
  for (bool averaged : stepAveraged) {
    if (!averaged) ++count;
  }
  return count;
}

std::vector<std::string> kOSModel::variableNames() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < stateNames.size(); ++i) {
    if (!stepAveraged[i]) names.push_back(stateNames[i]);
  }
  return names;
}

// --- bridge to the integrator -----------------------------------------------

void kOSModel::readVariables(double* values, int n) {
  if (values == nullptr) return;
  const int count = numStateVariables();
  for (int i = 0; i < n && i < count; ++i) *stateVariables[i] = values[i];
}

void kOSModel::copyDerivatives(double* out, int n) const {
  if (out == nullptr) return;
  const int count = numStateVariables();
  for (int i = 0; i < n && i < count; ++i) {
    // Every declared state variable has its cell (defineVariable makes it).
    out[i] = *stateCells[i];
  }
}

// --- model-type hooks -------------------------------------------------------

bool kOSModel::isStatic() { return false; }

bool kOSModel::verifyParameters() { return true; }

// --- stepping ----------------------------------------------------------------

bool kOSModel::solve1Step(double t0, double t1, kOSInitialValues* initialValues, double minStep,
                          double accuracy) {
  if (!verifyParameters()) return false;
  if (isStatic()) {
    // A static model states its new state directly in its derivative cells;
    // it runs whatever the order of t0 and t1 and ignores initial values.
    modelFunction(t0);
    // The cells do not change while they are copied, so each state can take
    // its cell directly (no temporary array is needed).
    for (size_t i = 0; i < stateVariables.size(); ++i) *stateVariables[i] = *stateCells[i];
    return true;
  }
  return solve1StepLSODA(t0, t1, initialValues, minStep, accuracy);
}

bool kOSModel::solve1StepLSODA(double t0, double t1, kOSInitialValues* initialValues, double,
                               double accuracy) {
  if (t0 >= t1) {
    // An empty step that carries initial values is the start of a run whose
    // first rows share one time (replicate measurements): the run must still
    // start from the initial values, not from what an earlier run left.
    if (t0 == t1 && initialValues != nullptr) setInitialValues(initialValues);
    return true;
  }
  // A NaN bound is no ordered interval either way; it goes on to the
  // integrator, which refuses it.
  setInitialValues(initialValues);
  // Every step gets a fresh, zero-filled integrator: no step size, order or
  // history carries over; the only state between steps is in the members.
  // Only its work arrays are the model's own, reused from step to step.
  kOSLSODAIntegrator integrator;
  memset(static_cast<void*>(&integrator), 0, sizeof(integrator));
  integrator.useWorkspace(&integratorWork);
  return integrator.solve1Step(this, t0, t1, accuracy);
}

void kOSModel::setInitialValues(kOSInitialValues* initialValues) {
  if (initialValues == nullptr) return;
  for (size_t i = 0; i < stateVariables.size(); ++i) {
    const std::string& name = stateNames[i];
    double value = 0.0;
    if (initialValues->hasValueForVariable(name, id)) {
      value = initialValues->valueForVariable(name, id);
    } else if (initialValues->hasDefaultValueForVariable(name)) {
      value = initialValues->defaultValueForVariable(name);
    }
    *stateVariables[i] = value;
  }
}

// --- self-test ----------------------------------------------------------------

namespace {
// The trials of the self-test: enough random evaluations to catch a model
// function that writes into an input, with values spread wide (sd 10).
const int kSelfTestTrials = 10;
const double kSelfTestStdev = 10.0;
}  // namespace

bool kOSModel::verify() {
  unknownReference = false;
  bool passed = true;
  derivativeLookup = kOSDiagnosticDelta;

  // The values are saved before the first evaluation, so that a model
  // function that writes into its inputs cannot change what is restored.
  std::vector<double> savedInputs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) savedInputs[i] = *inputs[i];
  std::map<std::string, double> savedParameters;
  for (const auto& entry : parameterCells) {
    if (entry.second != nullptr) savedParameters[entry.first] = *entry.second;
  }

  // First evaluation with the model's own values.
  for (auto& entry : derivativeCells) *entry.second = 0.0;
  modelFunction(0.0);

  bool invalidFound = false;
  for (const auto& entry : derivativeCells) {
    const double value = *entry.second;
    if (!std::isnan(value) && !std::isinf(value)) continue;
    // A member declared twice carries the name of its last declaration.
    const char* name = "<unknown variable>";
    for (size_t i = 0; i < stateVariables.size(); ++i) {
      if (stateVariables[i] == entry.first) name = stateNames[i].c_str();
    }
    printf("[Warning]: %s produced invalid derivative or flux value (%s) for %s.\n", type.c_str(),
           std::isnan(value) ? "NaN" : "infinity", name);
    invalidFound = true;
  }
  if (invalidFound) {
    printf("\tParameter values for this case:\n");
    for (const auto& entry : parameterCells) {
      printf("\t\t%s:\t", entry.first.c_str());
      if (entry.second != nullptr) {
        printf("%lf", *entry.second);
      } else {
        printf("<undefined>");
      }
      printf("\n");
    }
  }
  // Only the first evaluation, with the configured values, decides on unknown
  // references; the random trials below merely repeat their message.
  if (unknownReference) passed = false;

  for (const auto& entry : parameterCells) {
    const std::string& name = entry.first;
    bool initialised = false;
    if (manager != nullptr) {
      for (const std::string& attribute : modelFlags) {
        if (manager->hasValueForParam(name, attribute)) {
          initialised = true;
          break;
        }
      }
      if (!initialised) initialised = manager->hasValueForParam(name);
    }
    if (!initialised) {
      auto direct = directlySet.find(name);
      initialised = direct != directlySet.end() && direct->second;
    }
    if (!initialised) {
      printf("[Warning]: Parameter %s of %s is not initialized.\n", name.c_str(), id.c_str());
    }
  }

  // Random trials: a model function must leave its inputs as the links wrote
  // them, whatever the inputs and parameters hold.
  kOSRandomNormalGenerator normal(0.0, 1.0, 0);
  normal.setStdev(kSelfTestStdev);
  std::vector<double> written(inputs.size());
  std::vector<bool> reported(inputs.size(), false);
  for (int trial = 0; trial < kSelfTestTrials; ++trial) {
    for (size_t i = 0; i < inputs.size(); ++i) written[i] = normal.generate();
    for (size_t i = 0; i < inputs.size(); ++i) *inputs[i] = written[i];
    for (auto& entry : parameterCells) {
      if (entry.second != nullptr) *entry.second = normal.generate();
    }
    modelFunction(0.0);
    for (size_t i = 0; i < inputs.size(); ++i) {
      // A NaN on either side counts as a change.
      if (*inputs[i] == written[i]) continue;
      if (!reported[i]) {
        printf("[Error]: %s changes the value in input container %s.\n", type.c_str(),
               inputNames[i].c_str());
        reported[i] = true;
      }
      passed = false;
    }
  }

  for (auto& entry : parameterCells) {
    if (entry.second != nullptr) {
      *entry.second = savedParameters[entry.first];
    } else {
      printf("[Error]: Could not restore %s in %s.\n", entry.first.c_str(), type.c_str());
    }
  }
  for (size_t i = 0; i < inputs.size(); ++i) *inputs[i] = savedInputs[i];

  derivativeLookup = kOSDelta;
  return passed;
}
