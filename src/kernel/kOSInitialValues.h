// The initial values of state variables at the start of a simulation.
//
// The layout fills it from its initials section: a default per variable name,
// valid for every model, and values for single models keyed by model id. The
// solver hands it to each model's first step of a run, where the model asks
// for every one of its state variables (kOSModel::setInitialValues):
//
//   hasValueForVariable(V, id) ? valueForVariable(V, id)
//   : hasDefaultValueForVariable(V) ? defaultValueForVariable(V) : 0
//
// An attached parameter store is consulted before the layout's entries, so a
// store parameter can carry an initial value through parameter files,
// calibration and sampling. For a variable V of the model with id M the
// sources count in this order:
//   store (V@0, M), store (V, M), store V@0, store V,
//   the layout's value of V for M, the layout's default of V, 0.
// Parameters are keyed by the model's attributes; initial values by its id.
#pragma once

#include <map>
#include <string>

class kOSParameterManager;

class kOSInitialValues {
public:
  // Both tables empty, no store.
  kOSInitialValues();

  // The default of variable for every model; replaces an earlier one.
  void setDefaultValueForVariable(double value, std::string variable);
  // The value of variable for the model id; replaces an earlier one.
  void setValueForVariable(double value, std::string variable, std::string id);
  // The store consulted first (not owned); null detaches it.
  void setParameterManager(kOSParameterManager* store);
  kOSParameterManager* parameterManager() const { return paramManager; }

  // Whether a value specific to the model id exists: the store holds
  // (V@0, id) or (V, id), or the layout gave V for id. Prints nothing.
  bool hasValueForVariable(std::string variable, std::string id);
  // The initial value of variable for the model id, from the first source of
  // the order above that has one. Prints an error and gives 0 when none has.
  double valueForVariable(std::string variable, std::string id);
  // Whether a value valid for every model exists: the store holds V@0 or V
  // without id, or the layout gave a default.
  bool hasDefaultValueForVariable(std::string variable);
  // The store's V@0, else its V, else the layout's default, else 0.
  double defaultValueForVariable(std::string variable);

  // The layout's own entries, for listings.
  const std::map<std::string, double>& defaults() const { return defaultValues; }
  const std::map<std::string, std::map<std::string, double>>& modelValues() const {
    return idValues;
  }

private:
  std::map<std::string, double> defaultValues;                   // variable -> value
  std::map<std::string, std::map<std::string, double>> idValues;  // id -> variable -> value
  kOSParameterManager* paramManager;                             // not owned; may be null
};
