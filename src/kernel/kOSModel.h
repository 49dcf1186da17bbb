// The abstract base class of every model type.
//
// A model type derives from kOSModel; its constructor calls kOSModel(typeName)
// and declares the model's parameters, state variables and inputs, each as one
// of the object's own double members under a name (defineParam, defineVariable,
// defineInput). Its modelFunction(t) computes the time derivative of every
// state variable and assigns it through d():
//
//   class decay : public kOSModel {
//   public:
//     decay() : kOSModel("decay") {
//       defineParam(&k, "k");
//       defineVariable(&c, "c", false);
//     }
//     void modelFunction(double) override { d(c) = -k * c; }
//   private:
//     double k, c;
//   };
//
// The base class keeps the tables of these declarations, owns one derivative
// cell per state variable, holds the instance id, the type name and the
// attribute list, and ties the model to the layout's parameter store so that
// values flow from the store into the model's members (updateParameters). It
// answers the name lookups of links (ports), of the solver (state get and set)
// and of the integrator (readVariables / copyDerivatives).
//
// This class is compiled into layoutrunner and, unchanged, into every plug-in,
// and both builds drive the same objects: its field order and the order of its
// virtual operations are part of the plug-in interface. Do not reorder them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/kOSParameterHandler.h"
#include "numerics/kOSLSODAIntegrator.h"

class kOSModel;
class kOSParameterManager;
class kOSInitialValues;

// The lookup behind d(), D() and F(): the derivative cell of a state member.
typedef double* (*kOSDerivativeLookup)(kOSModel* model, double* state);

// The normal derivative lookup: the cell stored for state. A member that is no
// declared state variable gets the model's scratch cell (so a faulty model
// function writes nowhere it should not); nothing is entered into the tables.
double* kOSDelta(kOSModel* model, double* state);

// The lookup installed by the self-test: as kOSDelta, but a member that is no
// declared state variable is reported and flagged on the model.
double* kOSDiagnosticDelta(kOSModel* model, double* state);

// True when text is at least as long as ending and ends with it, byte for byte.
bool hasEnding(const std::string& text, const std::string& ending);

class kOSModel : public kOSParameterHandler {
public:
  // The forms with an id keep the defaults of kOSParameterHandler: the model's
  // own parameters carry no id.
  using kOSParameterHandler::hasValueForParam;
  using kOSParameterHandler::setValueForParam;
  using kOSParameterHandler::valueForParam;

  // --- parameter access on the model itself --------------------------------

  // Marks name as directly set and, when a member is declared under name,
  // writes value into it. An undeclared name is entered without a member.
  void setValueForParam(double value, std::string name) override;
  // The value of the member declared under name; 0.0 when there is none (an
  // undeclared name is entered without a member).
  double valueForParam(std::string name) override;
  // When bound: whether the store holds the bare name. Otherwise whether the
  // model has an entry for name, with or without a member.
  bool hasValueForParam(std::string name) override;

  // --- construction ---------------------------------------------------------

  // Deletes the derivative cells and the scratch cell. A model that is still
  // bound leaves its store's list first.
  virtual ~kOSModel();

  // --- virtual operations of model types -------------------------------------

  // Pulls every declared parameter from the bound store: for each name in
  // ascending byte order, the first attribute whose (name, attribute) the
  // store holds wins, else the bare name, else the member keeps its value.
  // Does nothing while unbound.
  virtual void updateParameters();

  // The writable port of name: the member of the first input of that name;
  // null otherwise (state variables and parameters are never writable).
  virtual double* rwoutlet(std::string name) const;
  // The readable port of name: the first state variable of that name, else the
  // first input, else the declared parameter member (null for an entry without
  // member); null when none.
  virtual double* routlet(std::string name) const;

  // Advances the model from t0 to t1. initialValues may be null; they are
  // applied at the start of an integrated step. False on failure.
  virtual bool solve1Step(double t0, double t1, kOSInitialValues* initialValues, double minStep,
                          double accuracy);

  // A static model states its new state directly in its derivative cells.
  virtual bool isStatic();

  // Computes every state variable's derivative at time t and assigns it
  // through d(). It may read states, inputs and parameters and must not write
  // inputs.
  virtual void modelFunction(double t) = 0;

  // The model type's parameter check; false makes every step fail.
  virtual bool verifyParameters();

  // --- stepping and self-test -----------------------------------------------

  // The integrated path of solve1Step: a fresh integrator from t0 to t1.
  bool solve1StepLSODA(double t0, double t1, kOSInitialValues* initialValues, double minStep,
                       double accuracy);
  // Gives every state variable its initial value for this model (null: none).
  void setInitialValues(kOSInitialValues* initialValues);
  // Checks modelFunction on the configured model; true when it passed.
  bool verify();

  // --- derivative access, used inside modelFunction --------------------------

  // The derivative cell of the declared state variable state. A declared
  // state's cell comes straight from the slot table, with no call: d() runs
  // many times per derivative evaluation. Every other member goes to the
  // installed lookup (normal or diagnostic), which gives both the same cell
  // for a declared state.
  double& d(double& state) { return *derivativeCell(&state); }
  double& D(double* state) { return *derivativeCell(state); }
  // The same as d(); the name for a flux.
  double& F(double& state) { return d(state); }

  // --- binding to the parameter store ---------------------------------------

  // Binds the model to store (null does nothing) and pulls its parameters.
  void bind(kOSParameterManager* store);
  // Leaves the bound store; called by the store's destructor.
  void detach();
  // The bound store, or null.
  kOSParameterManager* parameterManager() const { return manager; }

  // --- identity ---------------------------------------------------------------

  void setModelId(std::string newId);
  std::string modelId() const;
  std::string modelType() const;
  // Replaces the attribute list and pulls the parameters again.
  void setModelFlags(std::vector<std::string> flags);
  std::vector<std::string> modelAttributes() const { return modelFlags; }

  // --- state ------------------------------------------------------------------

  // Every state variable and every input becomes 0.0; parameters stay.
  void resetState();
  // The first state variable called name takes value; unknown names are ignored.
  void setStateVariable(std::string name, double value);

  // --- header lists -------------------------------------------------------------

  // Plain state variables in declaration order, then the step-averaged ones.
  std::vector<std::string> outputDataHeaders() const;
  // Input names in declaration order.
  std::vector<std::string> inputDataHeaders() const;
  // Names of parameters with a member, in ascending byte order.
  std::vector<std::string> parameters() const;
  // The number of plain (not step-averaged) state variables.
  int numVariables() const;
  // Names of the plain state variables in declaration order (the saved state).
  std::vector<std::string> variableNames() const;

  // --- bridge to the integrator ------------------------------------------------
  // State variables are counted in declaration order, plain and step-averaged
  // together; this is the order of the integration vector.

  // The i-th state variable takes values[i], for i < n and i < the number of
  // state variables. A null array does nothing.
  void readVariables(double* values, int n);
  // out[i] takes the i-th state variable's derivative cell, for i < n and i <
  // the number of state variables. A null array does nothing.
  void copyDerivatives(double* out, int n) const;

  // The number of state variables, plain and step-averaged together.
  int numStateVariables() const { return static_cast<int>(stateVariables.size()); }
  // Value, name and kind of the i-th state variable (0 <= i < numStateVariables()).
  double stateVariableValue(int i) const { return *stateVariables[i]; }
  void setStateVariableValue(int i, double value) { *stateVariables[i] = value; }
  std::string stateVariableName(int i) const { return stateNames[i]; }
  bool isStepAveraged(int i) const { return stepAveraged[i]; }
  // The number of inputs.
  int numInputs() const { return static_cast<int>(inputs.size()); }

  kOSModel(const kOSModel&) = delete;
  kOSModel& operator=(const kOSModel&) = delete;

protected:
  // Called first by every model type's constructor with the type's name.
  explicit kOSModel(std::string typeName);

  // Declarations, made by a model type's constructor. Each sets the member to
  // 0.0. A parameter name ending in "__AT0" is registered with "@0" instead,
  // the ending under which initial values look for a parameter.
  void defineParam(double* member, const char* name);
  void defineVariable(double* member, const char* name, bool stepAveraged);
  void defineInput(double* member, const char* name);

  // The tables. Their order is part of the plug-in interface (see above).
  std::map<std::string, double*> parameterCells;  // name -> member (may be null)
  std::map<double*, double*> derivativeCells;     // state member -> owned derivative cell
  std::vector<double*> stateVariables;            // declaration order
  std::vector<double*> inputs;                    // declaration order
  std::vector<bool> stepAveraged;                 // per state variable
  std::vector<std::string> stateNames;            // per state variable
  std::vector<std::string> inputNames;            // per input
  kOSParameterManager* manager;                   // bound store, not owned
  std::vector<std::string> modelFlags;            // attributes, in order
  std::string id;                                 // "<unnamed>" until set
  std::map<std::string, bool> directlySet;        // per parameter name
  double* scratchCell;                            // handed out for unknown members
  bool unknownReference;                          // set by the diagnostic lookup
  kOSDerivativeLookup derivativeLookup;           // kOSDelta normally
  std::string type;                               // the model type name

  // Flat forms of derivativeCells for the lookup behind d(), which runs many
  // times per derivative evaluation; a search of the map there costs as much
  // as the integrator itself. defineVariable keeps them in step with the map,
  // which still owns the cells. They come after every field above so that
  // those keep their places.
  std::vector<double*> stateCells;  // per state variable (same index): its cell
  // The cell of the state member in each double-sized slot from address
  // slotBase on; the scratch cell for a slot that holds no state member.
  // Empty while the state members lie too far apart for a table (the map is
  // searched then, as for an address outside the table).
  std::vector<double*> slotCells;
  std::uintptr_t slotBase;
  std::uintptr_t lowestState;   // lowest and highest address of a state member
  std::uintptr_t highestState;

  // The integrator's work arrays, kept from one step to the next: only the
  // first integrated step allocates them. Empty until then.
  kOSLSODAWorkspace integratorWork;

private:
  // The slot table's entry for state: its derivative cell, the scratch cell
  // for a slot that holds no state member, null outside the table.
  double* slotCell(const double* state) const {
    // Unsigned arithmetic: an address below slotBase wraps to a huge offset.
    // An address inside a slot but not at its start is no state member.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(state) - slotBase;
    if (offset % sizeof(double) != 0 || offset / sizeof(double) >= slotCells.size()) return nullptr;
    return slotCells[offset / sizeof(double)];
  }
  double* derivativeCell(double* state) {
    double* cell = slotCell(state);
    return (cell != nullptr && cell != scratchCell) ? cell : derivativeLookup(this, state);
  }

  // Enters the (new) cell of a member just declared into the flat forms.
  void indexDerivativeCell(const double* member, double* cell, double* replaced);

  friend double* kOSDelta(kOSModel* model, double* state);
  friend double* kOSDiagnosticDelta(kOSModel* model, double* state);
};
