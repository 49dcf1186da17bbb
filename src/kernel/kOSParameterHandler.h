// The interface through which every named double parameter of the system is
// reached: set a value, read it, and ask whether it exists, each by name alone
// or by name plus id.
//
// Two classes implement it: kOSModel, whose parameters are the model's own
// members, and kOSParameterManager, the one parameter store of a layout. The
// forms with an id default to the forms without, ignoring the id; a class that
// keys its parameters by id (the store) overrides them.
//
// The interface has no data and no virtual destructor: an object is always
// destroyed through its own class, so the destructor is protected here.
#pragma once

#include <string>

class kOSParameterHandler {
public:
  // Writes value into the parameter called name.
  virtual void setValueForParam(double value, std::string name) = 0;
  // The value of the parameter called name.
  virtual double valueForParam(std::string name) = 0;
  // Whether a parameter called name exists.
  virtual bool hasValueForParam(std::string name) = 0;

  // The forms with an id; by default the id is ignored and the forms above
  // are called with the name alone.
  virtual void setValueForParam(double value, std::string name, std::string id);
  virtual double valueForParam(std::string name, std::string id);
  virtual bool hasValueForParam(std::string name, std::string id);

protected:
  kOSParameterHandler() = default;
  kOSParameterHandler(const kOSParameterHandler&) = default;
  kOSParameterHandler& operator=(const kOSParameterHandler&) = default;
  ~kOSParameterHandler() = default;
};
