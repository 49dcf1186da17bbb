#include "kernel/kOSModel.h"

#include <cstdio>
#include <utility>

#include "kernel/kOSParameterManager.h"

namespace {
// A parameter declared with this ending is registered with kAt0Registered:
// the initial values look for "<variable>@0", which is no valid C++ name.
const char kAt0Declared[] = "__AT0";
const char kAt0Registered[] = "@0";
}  // namespace

double* kOSDelta(kOSModel* model, double* state) {
  auto it = model->derivativeCells.find(state);
  // An undeclared member must neither enter the table nor make d() write into
  // memory the model does not own: it gets the scratch cell.
  if (it == model->derivativeCells.end()) return model->scratchCell;
  return it->second;
}

double* kOSDiagnosticDelta(kOSModel* model, double* state) {
  auto it = model->derivativeCells.find(state);
  if (it != model->derivativeCells.end()) return it->second;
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
      type(std::move(typeName)) {}

kOSModel::~kOSModel() {
  // A model released while still bound must not stay in the store's list,
  // where the next refresh would call into freed memory.
  if (manager != nullptr) manager->detachRequest(this);
  for (auto& entry : derivativeCells) delete entry.second;
  delete scratchCell;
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
  delete cell;  // a member declared again gets a fresh cell
  cell = new double(0.0);
  stepAveraged.push_back(averaged);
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
    out[i] = *derivativeCells.find(stateVariables[i])->second;
  }
}

// --- model-type hooks -------------------------------------------------------

bool kOSModel::isStatic() { return false; }

bool kOSModel::verifyParameters() { return true; }

// --- stepping and self-test (not built yet) ---------------------------------

bool kOSModel::solve1Step(double, double, kOSInitialValues*, double, double) { return false; }

bool kOSModel::solve1StepLSODA(double, double, kOSInitialValues*, double, double) {
  return false;
}

void kOSModel::setInitialValues(kOSInitialValues*) {}

bool kOSModel::verify() { return true; }
