/*
 * Gives the forms with an id their default: each drops the id and calls the name-only virtual
 * form, so a derived class's override answers.
 */
#include "kernel/kOSParameterHandler.h"

#include <utility>

void kOSParameterHandler::setValueForParam(double value, std::string name, std::string /*id*/) {
  setValueForParam(value, std::move(name));
}

double kOSParameterHandler::valueForParam(std::string name, std::string /*id*/) {
  return valueForParam(std::move(name));
}

bool kOSParameterHandler::hasValueForParam(std::string name, std::string /*id*/) {
  return hasValueForParam(std::move(name));
}
