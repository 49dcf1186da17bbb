// The model network of a layout and its one-step advance.
//
// The solver takes the layout's two link lists (links into model inputs and
// links into data-table columns), collects the models that take part in at
// least one link and orders them so that every model is stepped after every
// model that feeds it. One step (solve1Step) drives the links into model
// inputs, steps each model in that order from t0 to t1 and re-drives the
// links into model inputs after each model, then writes the links into the
// table's current row. Models without any link are never stepped.
//
// Ordering: the roots are the models whose outputs feed no model input; a
// model's level is the length of its longest chain of links down to a root,
// and models are stepped highest level first, models of one level in the order
// in which they first appear in the link lists. A feedback loop upstream of a
// root has no such order: the solver reports the two models of the loop and is
// invalid. Models that reach no root (a loop off to the side, say) are
// reported as outside the network and are not stepped; the solver stays
// valid and lists them (modelsOutsideNetwork), so that its owner can judge.
//
// The solver owns copies of the links; the models and the cells that the links
// point into belong to the layout and the data table and must outlive it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/kOSLink.h"

class kOSModel;
class kOSInitialValues;

class kOSSolver {
public:
  // The saved state of a network: model id -> state-variable name -> value.
  typedef std::map<std::string, std::map<std::string, double>> ModelState;

  // Builds the network from the two link lists. Never throws: a network
  // without a root or with a feedback loop is reported on standard output and
  // makes the solver invalid. No links at all give a valid, empty solver.
  kOSSolver(std::vector<kOSLink> inputLinks, std::vector<kOSLink> outputLinks);

  // False when the network has no root or a feedback loop.
  bool valid() const { return !invalid; }

  // A value above 0 replaces the setting; anything else (0, negative, NaN)
  // prints a warning and keeps the old one. Defaults: 1/1440 and 0.001.
  void setMinStepLength(double value);
  void setAccuracy(double value);
  double minStepLength() const { return minimalStepLength; }
  double accuracyValue() const { return accuracy; }

  // Advances the network from t0 to t1; initialValues (may be null) go to
  // every model step and, when given, first empty the failed-model list.
  // t0 > t1 touches nothing and succeeds; t0 == t1 still drives every link
  // and asks every model to step. A failing model does not stop the step:
  // it is listed, the other models are stepped and false is returned.
  bool solve1Step(double t0, double t1, kOSInitialValues* initialValues);

  // The models whose step failed since the list was last emptied, once per
  // failed step.
  std::vector<kOSModel*> modelsThatDidNotSolve() const { return failedModels; }
  // Empties the failed-model list; callers do so at the start of every run.
  void clearFailedModels() { failedModels.clear(); }

  // The plain state variables of every stepped model with a non-empty id.
  ModelState modelState() const;
  // Starts a run from a saved state: empties the failed-model list, then
  // resets every stepped model and sets each plain state variable from the
  // map (0.0 for a name it lacks). A model whose id the map lacks is reported
  // and stays reset.
  void setModelState(ModelState state);

  // The stepped models, in the order in which they are stepped.
  const std::vector<kOSModel*>& modelsInSolvingOrder() const { return solvingOrder; }
  // The models of the links that reach no root, as reported when the network
  // was built: they are never stepped.
  const std::vector<kOSModel*>& modelsOutsideNetwork() const { return outsideNetwork; }

private:
  // Lays out the levels of the models in the model list; false (with the
  // loop reported) when a feedback loop lies upstream of a root.
  bool levelModels(const std::vector<kOSModel*>& models, std::vector<int>& level);

  // The zero pass and then the add pass over a list, so links into one cell sum.
  static void drive(std::vector<kOSLink>& links);

  std::vector<kOSLink> inputLinks;    // destination is a model input
  std::vector<kOSLink> outputLinks;   // destination is a table port
  std::vector<kOSModel*> solvingOrder;
  std::vector<kOSModel*> outsideNetwork;  // reach no root; never stepped
  bool invalid;
  double minimalStepLength;
  double accuracy;
  std::vector<kOSModel*> failedModels;
};
