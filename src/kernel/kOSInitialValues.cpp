/*
 * Resolves a state variable's initial value through a chain of sources: the attached parameter
 * store, first under the "@0" name and then under the bare name, then the layout's per-id table,
 * then the layout's defaults. The store is optional and is never owned here. The has- methods
 * report whether a source exists, so a caller can choose between the id-specific and the default
 * value before reading it.
 */
#include "kernel/kOSInitialValues.h"

#include <cstdio>
#include <utility>

#include "kernel/kOSParameterManager.h"

namespace {
// A store parameter named after a state variable with this ending gives the
// variable's initial value without clashing with a parameter of that name.
const char kInitialSuffix[] = "@0";
}  // namespace

kOSInitialValues::kOSInitialValues() : paramManager(nullptr) {}

void kOSInitialValues::setDefaultValueForVariable(double value, std::string variable) {
  defaultValues[std::move(variable)] = value;
}

void kOSInitialValues::setValueForVariable(double value, std::string variable, std::string id) {
  // operator[] creates the id's inner map on its first use.
  idValues[std::move(id)][std::move(variable)] = value;
}

void kOSInitialValues::setParameterManager(kOSParameterManager* store) { paramManager = store; }

bool kOSInitialValues::hasValueForVariable(std::string variable, std::string id) {
  if (paramManager != nullptr) {
    // The "@0" name is checked before the bare name, so an explicit initial-value parameter wins
    // over an ordinary parameter of the same name.
    if (paramManager->hasValueForParam(variable + kInitialSuffix, id)) return true;
    if (paramManager->hasValueForParam(variable, id)) return true;
  }
  auto model = idValues.find(id);
  return model != idValues.end() && model->second.count(variable) != 0;
}

double kOSInitialValues::valueForVariable(std::string variable, std::string id) {
  // Built once because both store lookups, with and without the id, use it.
  const std::string atZero = variable + kInitialSuffix;
  if (paramManager != nullptr) {
    // The id forms first, then the forms for every model.
    if (paramManager->hasValueForParam(atZero, id)) return paramManager->valueForParam(atZero, id);
    if (paramManager->hasValueForParam(variable, id)) {
      return paramManager->valueForParam(variable, id);
    }
    // These store lookups without the id make store values reach models for which
    // hasValueForVariable may have answered false.
    if (paramManager->hasValueForParam(atZero)) return paramManager->valueForParam(atZero);
    if (paramManager->hasValueForParam(variable)) return paramManager->valueForParam(variable);
  }
  auto model = idValues.find(id);
  if (model != idValues.end()) {
    auto value = model->second.find(variable);
    if (value != model->second.end()) return value->second;
  }
  auto fallback = defaultValues.find(variable);
  if (fallback != defaultValues.end()) return fallback->second;
  // Reached only when no source knows the variable; the caller still gets 0.
  printf("[Error]: Requesting initial value for the unknown variable \"%s\".\n", variable.c_str());
  return 0.0;
}

bool kOSInitialValues::hasDefaultValueForVariable(std::string variable) {
  if (paramManager != nullptr) {
    if (paramManager->hasValueForParam(variable + kInitialSuffix)) return true;
    if (paramManager->hasValueForParam(variable)) return true;
  }
  // Without a store, only the layout's defaults count.
  return defaultValues.count(variable) != 0;
}

double kOSInitialValues::defaultValueForVariable(std::string variable) {
  if (paramManager != nullptr) {
    const std::string atZero = variable + kInitialSuffix;
    if (paramManager->hasValueForParam(atZero)) return paramManager->valueForParam(atZero);
    if (paramManager->hasValueForParam(variable)) return paramManager->valueForParam(variable);
  }
  auto fallback = defaultValues.find(variable);
  // Unlike valueForVariable, a missing default gives 0 without printing an error.
  return fallback != defaultValues.end() ? fallback->second : 0.0;
}
