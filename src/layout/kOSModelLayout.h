// The loaded layout: everything one XML layout file describes, ready to run.
//
// There is one layout per process. Its constructor loads the model types from
// the plug-in directory "models", reads the layout file and calls one reader
// per section; the readers fill the fields below. The constructor never fails:
// every problem of the file is printed (printError) and the readers go on, so
// afterwards validity() says how far the layout can be used:
//   0  not runnable (no data table with a time column and rows, no valid
//      solver, no parameter store or no initial values), or an element of
//      the file was not loaded as written, or a model was left outside the
//      network (it would never be stepped);
//   1  a simulation can run;
//   2  it can also be evaluated and calibrated (an evaluator with at least one
//      comparison, and no element of the evaluation lost).
// A layout that lost part of itself is not the network its author wrote and
// would give wrong numbers as results: an error that leaves an element out,
// or changes it, while the file is read lowers the validity, and
// printNotLoaded says how many elements that was.
//
// The layout owns what it reads: the factory, the models (released through
// the factory), the data table, the series interface, the parameter store,
// the initial values, the distributions, the filters, the solver and the
// evaluator; the error models until the evaluator takes them over. Links,
// comparison links and scripts are held by value; the solver and the
// evaluator get copies. The fields are public because the command interpreter
// and the analyses read them directly; nothing outside this class changes
// which objects they point to.
//
// The file's sections are read in a fixed order (models, data, distributions,
// parameters, connections, initial values, evaluation, filters, scripts),
// because later readers look up what earlier ones made: connections find
// models by id and data columns by name, the parameter reader binds the
// models, the initial values consult the parameter store, comparisons look
// their columns up in the table.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "data/kOSScript.h"
#include "engine/kOSLink.h"
#include "evaluation/kOSComparisonLink.h"

class kOSDataTable;
class kOSEvaluator;
class kOSEvaluatorMethod;
class kOSFilter;
class kOSInitialValues;
class kOSModel;
class kOSModelFactory;
class kOSParameterManager;
class kOSRandomGenerator;
class kOSSeriesInterface;
class kOSSolver;

class kOSModelLayout {
public:
  // Loads the plug-ins of "models", then reads the layout file at path (used
  // exactly as given). Problems are printed; see validity() for the outcome.
  explicit kOSModelLayout(std::string path);
  // Releases everything the layout owns (see the .cpp for the order).
  ~kOSModelLayout();

  kOSModelLayout(const kOSModelLayout&) = delete;
  kOSModelLayout& operator=(const kOSModelLayout&) = delete;

  // --- state ---------------------------------------------------------------

  // 0, 1 or 2 as described above; computed afresh on every call, prints
  // nothing.
  int validity();
  // Why reading the file lowered the validity, after the readers' own
  // messages: one line with the number of elements not loaded (models left
  // outside the network among them) and what follows (the layout is not
  // run, or runs but is not evaluated), and when a model type was not found,
  // one line with the plug-in folder searched (its absolute path) and the
  // types found there. Prints nothing when every element loaded as written.
  void printNotLoaded();
  // Runs the self-test of every model in layout order and stops at the first
  // that fails. Prints "Diagnosing models...", then "Passed" or
  // "Verification failed.". A layout without models passes.
  bool verify();

  // One message about the layout file, on one line:
  //   "[Error]: <file>:<line> <message>"   (level > 0, with element)
  //   "[Warning]: <message>"               (level <= 0, no element)
  // The line is that of the element in the file. A message that ends in a
  // line feed leaves an empty line after it.
  // While the file is read, an error also notes its element as not loaded
  // as written, by its level:
  //   kError (1)            the layout is not run (validity 0);
  //   kEvaluationError (2)  an evaluation element or comparison: the layout
  //                         runs but is not evaluated (validity at most 1);
  //   kErrorAsWritten (3)   told, but every element is loaded as written.
  // An element counts once however many errors it gets; warnings never count.
  void printError(std::string message, TiXmlElement* element, int level);
  static constexpr int kError = 1;
  static constexpr int kEvaluationError = 2;
  static constexpr int kErrorAsWritten = 3;

  // Whether the document's first node named layout is an element whose
  // version attribute reads as a number of at least 0.2.
  bool checkLayoutVersion(TiXmlHandle document);

  // --- runs, parameter and result files ----------------------------------------

  // One simulation over the whole data table: the pre-run scripts, row 0 made
  // current, one solver step per further row from the previous row's time to
  // this row's time (the initial values go with the first step only), the
  // post-run scripts, then every filter. Row 0 is never solved. A failed step
  // or script does not stop the run. When a step fails, the first failed
  // step's row (the row it was to reach) and start time are stored through
  // the pointers that are not null. True when every step and every script
  // succeeded. Needs a runnable layout (validity 1): the caller checks; the
  // table is left without a current row.
  bool runmodel(int* row, double* time);
  // A checked simulation for the RUN command: refuses a layout below
  // validity 1 or with a model that fails its self-test, and prints the
  // failure report (first failed step) when the simulation does not solve.
  // True when the simulation ran and solved.
  bool run();
  // The evaluator's score of one simulation with the current parameter
  // values. DBL_MAX, the score of a failed evaluation, when the layout cannot
  // be evaluated (validity below 2) or a model fails its self-test: every
  // caller minimises, so a refusal must never look like a good score.
  double evaluate();
  // Calibrates the parameter store's plain values with the evaluator's
  // optimisers (quietly; the evaluator is verbose again afterwards). Needs
  // validity 2 and passing self-tests. True when it ran and found a
  // parameter set that could be evaluated.
  bool calibrate();
  // The parameter store to a file in colon form, or tab form when
  // tabDelimited. True when the file was written whole.
  bool saveParameters(std::string file, bool tabDelimited);
  // A parameter file (tab form when tabDelimited, else colon form) into the
  // parameter store; every value loaded reaches the bound models. False,
  // after the store's read error, when the file cannot be read; false, after
  // "[Error]: Parameter file \"<file>\" holds no parameter.", when no line
  // of it gives a parameter (the store is then unchanged); false without a
  // store. A key that no model takes and no evaluation setting follows (a
  // misspelt name, which would otherwise be fitted as a parameter of its
  // own) gets one warning per such key. A tab-form file replaces the whole
  // store, so one that sets no key the layout takes (a sample file, a
  // colon-form file) is refused: false, after "[Error]: Parameter file
  // \"<file>\" sets no parameter of the layout; nothing is loaded.", and the
  // store is unchanged.
  bool loadParameters(std::string file, bool tabDelimited);
  // Every column of the data table, tab-separated. True when written whole.
  bool saveResults(std::string file);
  // The data table in the VESTRA data format: the exported columns when the
  // layout marks any, else every column but the time column. True when
  // written whole.
  bool saveResultsVESTRA(std::string file);
  // True, after "[Error]: \"<file>\" is an input file and is not
  // overwritten.", when file names one of the files the layout reads, however
  // the path is spelt: the layout file, its data file, the plug-ins loaded and
  // the input files of its series links; with parameterFiles also the
  // parameters section's file and the parameter file a command loaded last.
  // The writers above, the graph and the scripts' exchange files
  // refuse such a file, so that no input is lost; parameters may replace a
  // parameter file (CAL from p.txt into p.txt), a table or a graph may not.
  bool refusesToOverwrite(const std::string& file, bool parameterFiles) const;
  // Tells the evaluator whether calibrations may append their progress
  // records: not when the records' file is one the layout reads (refused as
  // above, so said once per call). Asked by every command that calibrates.
  void keepProgressOffInputs();
  // The data columns that every run reads or writes besides the time column,
  // each with what the run does with it, in words that complete "which ...":
  // the compared columns, those a connection or a filter reads or writes,
  // those a series link fills or saves, and the error models' driver columns.
  std::map<std::string, std::string> columnsInUse() const;

  // --- layout graph and model information ------------------------------------

  // Writes the model network as a Graphviz DOT graph: one edge per link from
  // model to model, and for each model output written into a compared column
  // that column and its measured column as diamonds joined by a red and blue
  // edge. Every node ID is a quoted string, so any id or column name is one
  // node. A file that already holds this graph is left as it is (not even
  // rewritten); otherwise the graph replaces it whole. A file that cannot be
  // written is reported and nothing else happens.
  void saveLayoutGraph(std::string file);
  // Prints the type, inputs, state variables, step-averaged variables
  // ("fluxes") and parameters of the model whose id is name; else those of a
  // temporary model of the type called name; else an error, and false.
  bool printModelInfo(std::string name);

  // --- uncertainty and sensitivity analyses ------------------------------------
  // Each gives true when it did what its command asked, false after saying
  // on the console why not (a refusal, an input that cannot be used, an
  // output that cannot be written, a sampler stopped by its failure bound).
  // Single failed simulations inside an analysis (dashes in the progress)
  // are no failure of the analysis.

  bool localSensitivityAnalysis(double factor, std::string target, std::string reportFile);
  bool regionalSensitivityAnalysis(double factor, std::string target, std::string reportFile,
                                   int sampleSize);
  bool MCMC(int iterations, int burnIn, std::string outFile, bool loadProposal);
  bool MCMC_Haario(int iterations, int burnIn, std::string outFile);
  bool runOnSample(std::string sampleFile, std::string outFile);
  bool runStandardSeriesOnSample(std::string sampleFile, int rounds, bool predictive);
  bool createBestSeries(std::string parameterFile);
  bool furnishVESTRA(std::string outputDirectory);
  // The best-solution files of the installed parameter values: the parameter
  // store in colon form to "_par_mcmc_best.txt" (through saveParameters),
  // then every sample series of the error models, as the latest simulation
  // left them, to "<series name>_best.txt", one "%lf" value per line. The
  // caller evaluates the values right before. A file that names an input is
  // refused, and one that cannot be written is reported; the others are
  // still written. True when every file was written.
  bool saveBestSolutionSoFar();

  // --- comparison settings ----------------------------------------------------

  // The error model of one accepted comparison: made by name, holding a copy
  // of link, the parameter store and the settings of compare's first
  // settings child. Null when compare is null or method names no error model.
  // The caller owns it.
  kOSEvaluatorMethod* loadEvaluationMethod(TiXmlElement* compare, kOSComparisonLink link,
                                           std::string method);
  // Turns the debug table of an oscillating error model off, after the
  // refusal's error line, when its file is one the layout reads; asked when
  // the comparison is read and again whenever a command loads a parameter
  // file, which then is an input too. Other error models write no such table.
  void keepDebugTableOffInputs(kOSEvaluatorMethod* method);
  // Flattens the subtree below node into settings: keys are the paths of
  // element names below the top node (joined by ':', an element with
  // attributes followed by its list "(a=1,b=2)"), values an element's
  // attribute list or its text. Elements down to 129 levels below the top
  // node make entries; deeper nodes are skipped with an error.
  void storeNodeInMap(TiXmlNode* node, std::multimap<std::string, std::string>* settings,
                      std::string prefix, int level);

  // --- accessors -------------------------------------------------------------

  kOSParameterManager* parameters() { return parameterManager; }   // may be null
  kOSEvaluator* evaluator() { return evaluatorObject; }            // may be null
  kOSDataTable* dataTable() { return dataTableObject; }            // may be null
  // The distribution declared under name; null when none was.
  kOSRandomGenerator* distributionForName(std::string name);
  // The prior of the input parameters of SEQ_INP: the distribution declared
  // under name; null, after a warning naming it, when none was, so that the
  // inputs are adjusted without a prior.
  kOSRandomGenerator* priorForInputs(const std::string& name);

  // --- commands ----------------------------------------------------------------

  // Called by the command interpreter as each command starts: the warnings
  // that are given once per command (about a script's table read back, which
  // a calibration does thousands of times) may be given again.
  void beginCommand();

  // --- fields, in declaration order -------------------------------------------

  std::vector<kOSModel*> models;            // layout order; made and released by the factory
  std::vector<kOSLink> inputLinks;          // destination: a model input
  std::vector<kOSLink> outputLinks;         // destination: a data-table column
  std::vector<std::string> exportedColumns; // columns of the VESTRA result file
  std::vector<kOSFilter*> filters;          // owned; applied after every simulation
  kOSSolver* solver;                        // owned; built from both link lists
  kOSParameterManager* parameterManager;    // owned; null without a parameters section
  kOSEvaluator* evaluatorObject;            // owned; null unless evaluable
  kOSDataTable* dataTableObject;            // owned; null without a usable table
  kOSInitialValues* initialValues;          // owned; made whenever the sections are read
  std::vector<kOSComparisonLink> comparisonLinks;      // parallel to the next two
  kOSModelFactory* modelFactory;            // owned; made first of all
  std::vector<kOSEvaluatorMethod*> evaluatorMethods;   // owned until the evaluator takes them
  std::vector<double> evaluatorWeights;
  std::map<std::string, kOSRandomGenerator*> distributions;  // owned; priors point into it
  kOSSeriesInterface* seriesInterface;      // owned; made whenever the data names a file
  std::vector<kOSScript> preScripts;        // sorted by order
  std::vector<kOSScript> postScripts;       // sorted by order
  std::string layoutFile;                   // the path as given; empty until the file loaded
  std::string dataFile;                     // the data section's src as given; empty without
  std::string parameterFile;                // the parameters section's src; empty without
  std::string loadedParameterFile;          // the parameter file a command loaded last

private:
  // What reading the file lost: the elements that errors left not loaded as
  // written, those of the evaluation apart, and whether a model's type was
  // not found. The addresses only make each element count once: the
  // document they belonged to is gone once the layout is loaded.
  bool reading = false;  // true while the constructor reads the sections
  std::set<const TiXmlElement*> elementsNotLoaded;
  std::set<const TiXmlElement*> evaluationNotLoaded;
  bool modelTypeNotFound = false;
  // The models the solver left outside the network (no root downstream):
  // lost like the elements above, each counted once.
  size_t modelsOutsideNetwork = 0;

  // --- section readers, called by the constructor in this order --------------
  // Each reads its elements among the children of the first layout element,
  // reports every problem through printError and goes on; none stops the
  // construction.

  // Every model element: one model per usable element, through the factory.
  void loadModels(TiXmlHandle document);
  // The first data element: the data table, its extra and exported columns,
  // its time column and the series interface with its links.
  void loadData(TiXmlHandle document);
  // Every distribution element into distributions.
  void loadDistributions(TiXmlHandle document);
  // The first parameters element: the parameter store; binds every model.
  void loadParameters(TiXmlHandle document);
  // Every connection element into inputLinks and outputLinks.
  void loadConnections(TiXmlHandle document);
  // The first initials element; initialValues is made even without one.
  void loadInitVals(TiXmlHandle document);
  // Every evaluation element: comparison links, error models and weights.
  void loadComparisonLinks(TiXmlHandle document);
  // The filter elements of the first filters element.
  void loadFilters(TiXmlHandle document);
  // Every script element into preScripts and postScripts.
  void loadScripts(TiXmlHandle document);

  // --- parameter files loaded by a command ----------------------------------------

  // One warning per key (flagged strings) of a parameter file that the
  // layout does not take, however often the file names it.
  void warnOfParametersTakenByNothing(const std::string& file,
                                      const std::vector<std::string>& keys) const;
  // Whether the layout takes the key (a flagged string): a model takes it or
  // an evaluation setting follows it. Every key, in a layout with scripts:
  // their commands get every parameter of the store.
  bool takesParameter(const std::string& key) const;
  // Whether a model pulls the parameter (name, id): its name is one of the
  // model's parameters and id is empty or one of the model's attributes, or
  // it is a state variable V of the model, or V@0 (its initial value), and
  // id is empty or the model's id.
  bool takenByAModel(const std::string& name, const std::string& id) const;
  // Whether a dynamic evaluation setting reads the parameter (name, id).
  bool followedByASetting(const std::string& name, const std::string& id) const;

  // --- settings applied after the sections ------------------------------------

  // The solver element's settings, also on a solver that is not valid.
  void configureSolver(TiXmlHandle document);
  // The optimizer element's settings, with or without an evaluator.
  void configureOptimizer(TiXmlHandle document);

  // Creates the evaluator when the layout has all it needs and hands it the
  // parts of the layout; it then owns the error models.
  void createEvaluator();

  // Notes, while the file is read, that an error of the level (see
  // printError) left the element not loaded as written. printError calls it;
  // a reader calls it itself where another part printed the error (the
  // model factory, a filter's setters, the series links, the parameter
  // file's reader).
  void markNotLoaded(const TiXmlElement* element, int level);

  // True when a switch attribute's text reads "1" or "true", in any letter
  // case.
  static bool switchIsOn(const std::string& text);
};
