// Turns the current parameter values into one score: runs one simulation of
// the layout over the data table (or a stretch of it), lets every error model
// score its comparison, and returns the weighted sum of the scores minus the
// log prior density of the parameters when the first error model applies
// priors. Every caller minimises the score; DBL_MAX marks a failed evaluation
// (misconfiguration, a failed model step or script, a score that cannot be
// computed).
//
// There is one evaluator per layout. The layout configures it once (table,
// solver, parameter store, initial values, comparison links, error models,
// weights, filters, scripts, in this order) and owns it; the evaluator owns
// the error models and keeps copies of the links, scripts and the filter list.
// It also carries the optimiser settings of the layout and the state of a
// partial run (start and end row, saved model state, input column) that the
// sequential calibrations set.
//
// One evaluation moves the shared table's cursor, overwrites the simulated
// columns and changes the models' states; evaluations must never overlap.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/kOSScript.h"
#include "evaluation/kOSComparisonLink.h"

class kOSDataTable;
class kOSEvaluatorMethod;
class kOSFilter;
class kOSInitialValues;
class kOSParameterManager;
class kOSRandomGenerator;
class kOSSolver;

class kOSEvaluator {
public:
  kOSEvaluator();
  // Deletes every error model it holds; nothing else.
  ~kOSEvaluator();
  kOSEvaluator(const kOSEvaluator&) = delete;
  kOSEvaluator& operator=(const kOSEvaluator&) = delete;

  // --- configuration ------------------------------------------------------

  // Keeps the table when it has a time column; otherwise prints
  // "[Error]: Data table must have a TIME field." and keeps none.
  void setDataTable(kOSDataTable* table);
  void setSolver(kOSSolver* network) { solver = network; }
  void setParameters(kOSParameterManager* store) { parameterManager = store; }
  void setInitialValues(kOSInitialValues* values) { initialValues = values; }
  // Copies of the layout's links; link i belongs to error model i. Set them
  // (and the table) before the error models.
  void setComparisonLinks(std::vector<kOSComparisonLink> links) { comparisonLinks = links; }
  // Deletes the error models held (those not handed in again), takes over the
  // new ones, and gives each non-null model i (below the number of links) the
  // table and a copy of link i, with weight 1.0. A null model gets no weight,
  // which leaves the evaluator misconfigured.
  void setEvaluatorMethods(std::vector<kOSEvaluatorMethod*> methods);
  // Overwrites the weights element by element; never changes their number.
  void setEvaluatorWeights(std::vector<double> weights);
  void setFilters(std::vector<kOSFilter*> list) { filters = list; }
  void setPreScripts(std::vector<kOSScript> scripts) { preScripts = scripts; }
  void setPostScripts(std::vector<kOSScript> scripts) { postScripts = scripts; }

  void setVerbose(bool on) { verbose = on; }
  void setParticleSwarmActive(bool on) { particleSwarmActive = on; }
  void setParticleSwarmSize(int particles) { particleSwarmSize = particles; }
  void setParticleSwarmMaxRounds(int rounds) { particleSwarmMaxRounds = rounds; }
  void setParticleSwarmIdleRounds(int rounds) { particleSwarmIdleRounds = rounds; }
  void setNelderMeadActive(bool on) { nelderMeadActive = on; }
  void setNelderMeadMaxRounds(int rounds) { nelderMeadMaxRounds = rounds; }
  void setNelderMeadTolerance(double tolerance) { nelderMeadTolerance = tolerance; }

  // Switches predictive mode on the evaluator's links and on every error
  // model's link (nothing without comparison links). True.
  bool setPredictiveMode(bool on);

  kOSParameterManager* parameters() const { return parameterManager; }

  // --- scoring --------------------------------------------------------------

  // One simulation and its score with the store's current values.
  double evaluate();
  // Sets the store's plain values first (only as many as both have); without
  // a store prints the misconfiguration error and gives DBL_MAX. The
  // objective function of the optimisers and samplers.
  double evaluate(double* values, int count);
  double evaluate(std::vector<double> values);

  // --- calibration (kOSEvaluatorCalibration.cpp) ------------------------------

  // Minimises the score over the store's plain values: the particle swarm
  // inside bounds when particleSwarmActive, then restarted simplex rounds when
  // nelderMeadActive. Leaves the best values in the store, prints progress
  // lines, appends progress records (unless they are off), and always leaves
  // verbose on. When every trial failed (scored the largest double) it says
  // so, puts the starting values back and gives false; false also without a
  // store, and when an optimizer that was to run refused its input and no
  // trial ran.
  bool calibrate();
  // Off while the progress records' file (kOSCalibrationProgress) is one the
  // layout reads: the calibrations then append nothing to it (the caller
  // says so once, before they run).
  void setWritesProgress(bool on) { writesProgress = on; }
  // The restarted Nelder-Mead simplex on this evaluator's score (see
  // nelderMeadMinimize in evaluation/NelderMead.h for the arguments).
  void NelderMead(int n, double* start, double* xmin, double* ynewlo, double reqmin, double* step,
                  int konvge, int kcount, int* icount, int* numres, int* ifault);

  // --- sequential calibration -----------------------------------------------

  // A window of rows begins at row 0 and at every row whose flag is not 0
  // after a row whose flag is exactly 0. Each window's partial run starts
  // from the state in which the previous window's best run ended and steps
  // and scores the window's rows. The table goes to "._temporary_results.txt"
  // after every window; startRow, endRow and inputCell are reset afterwards.

  // Both give false when the request cannot be carried out (said on the
  // console); a window whose every trial fails is no such failure: its
  // score is the largest double.

  // Calibrates the plain parameters anew in every window, each from the
  // starting values, and stores each window's best values and score in
  // columns named after the parameters and "Evaluation" (command SEQ_CAL).
  // An existing column of a parameter's name is used; but when that column
  // is the time column, the flag column, "Evaluation" or one of
  // columnsInUse (name -> what the run does with it, completing "which ..."),
  // nothing is done, after one error line per such parameter, and the result
  // is false.
  bool sequentialCalibrateParameters(std::string flagColumn,
                                     const std::map<std::string, std::string>& columnsInUse);
  // Adjusts the input column window by window: the store holds R1 .. Rn, one
  // per stepped row, each with the prior when one is given (not owned; may be
  // null); each window's best score goes into "Evaluation" (command SEQ_INP).
  // An input column that the table lacks, or the time column, is not
  // adjusted: the windows run all the same, and the result is false.
  bool sequentialCalibrateInputs(std::string flagColumn, std::string inputColumn,
                                 kOSRandomGenerator* prior);
  // The file both rewrite after every window, in the working directory.
  static const char* const kTemporaryResults;
  // Off while that file is one the layout reads: the calibrations then leave
  // it alone (the caller says so once, before they run).
  void setWritesTemporaryResults(bool on) { writesTemporaryResults = on; }

  // --- fields ---------------------------------------------------------------
  // Read them freely; change them through the setters (the partial-run state
  // is written by the sequential calibrations).

  kOSSolver* solver;                       // shared
  kOSParameterManager* parameterManager;   // shared
  kOSInitialValues* initialValues;         // shared; first step of a run from row 0
  kOSDataTable* dataTable;                 // shared; has a time column
  std::vector<kOSComparisonLink> comparisonLinks;
  std::vector<kOSEvaluatorMethod*> evaluatorMethods;  // owned
  std::vector<double> evaluatorWeights;
  std::vector<kOSFilter*> filters;         // shared filters, own list
  std::vector<kOSScript> preScripts;
  std::vector<kOSScript> postScripts;
  int startRow;    // first row of a partial run; -1: row 0
  int endRow;      // last row of a partial run, stepped and scored; -1: to the table's end
  std::map<std::string, std::map<std::string, double>> savedModelState;
  double* inputCell;  // port of the input column that input calibration adjusts
  bool verbose;       // failure reports, score warnings, prior report lines
  bool particleSwarmActive;
  int particleSwarmMaxRounds;
  int particleSwarmIdleRounds;
  int particleSwarmSize;
  bool nelderMeadActive;
  int nelderMeadMaxRounds;
  double nelderMeadTolerance;

private:
  bool misconfigured() const;
  // How many scores evaluate(values, count) gave since calibrate() began,
  // and the lowest: a calibration none of whose trials could be scored says
  // so instead of saving a point that is no better than any other.
  int trialsScored = 0;
  double lowestTrialScore = 0.0;
  bool writesTemporaryResults = true;
  bool writesProgress = true;
  // Writes the plain values into the input column at row start + k for each
  // parameter Rk.
  void writeInputColumn(int start);
};
