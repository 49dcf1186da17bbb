// Runs of the loaded layout and its parameter and result files: the one full
// simulation that every run outside the evaluator uses, the checked run of
// the RUN command, evaluation and calibration through the evaluator, and the
// moves between the parameter store or the data table and their files.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "data/kOSDataTable.h"
#include "data/kOSFilter.h"
#include "data/kOSSeriesInterface.h"
#include "data/sameFile.h"
#include "engine/kOSModelFactory.h"
#include "engine/kOSSolver.h"
#include "evaluation/failureReport.h"
#include "evaluation/kOSCalibrationProgress.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"

namespace {

// The checks before a run, an evaluation or a calibration: the layout must
// reach the validity level and every model must pass its self-test. Prints
// the refusal (or the defect message after the self-test's own) when not.
bool readyFor(kOSModelLayout& layout, int level, const char* refusal) {
  if (layout.validity() < level) {
    printf("[Error]: Model layout is not suitable %s.\n", refusal);
    return false;
  }
  if (!layout.verify()) {
    printf("[Error]: Model layout contains defects.\n");
    return false;
  }
  return true;
}

}  // namespace

bool kOSModelLayout::refusesToOverwrite(const std::string& file, bool parameterFiles) const {
  bool input =
      sameFile(file, layoutFile) || sameFile(file, dataFile) ||
      (parameterFiles && (sameFile(file, parameterFile) || sameFile(file, loadedParameterFile)));
  // An emptied plug-in would also crash the process, which runs its code.
  if (modelFactory != nullptr) {
    for (const std::string& library : modelFactory->libraryFiles()) {
      if (sameFile(file, library)) input = true;
    }
  }
  // A series link's input file is read one line per run while a sample run
  // goes on: an output written over it would lose the lines not yet read.
  if (seriesInterface != nullptr) {
    for (const kOSSeriesMap& link : seriesInterface->seriesLinks()) {
      if (!link.output && sameFile(file, link.file)) input = true;
    }
  }
  if (input) printf("[Error]: \"%s\" is an input file and is not overwritten.\n", file.c_str());
  return input;
}

void kOSModelLayout::keepProgressOffInputs() {
  if (evaluatorObject == nullptr) return;
  evaluatorObject->setWritesProgress(!refusesToOverwrite(kOSCalibrationProgress::fileName, true));
}

std::map<std::string, std::string> kOSModelLayout::columnsInUse() const {
  std::map<std::string, std::string> uses;
  // The first use found names the column.
  auto note = [&uses](const std::string& column, const char* use) {
    if (!column.empty()) uses.emplace(column, use);
  };
  for (const kOSComparisonLink& link : comparisonLinks) {
    note(link.modelField(), "a comparison reads");
    note(link.measuredField(), "a comparison reads");
  }
  // Connections hold the table's cells, not names; a cell of a model
  // names no column.
  if (dataTableObject != nullptr) {
    for (const std::vector<kOSLink>* links : {&inputLinks, &outputLinks}) {
      for (const kOSLink& link : *links) {
        note(dataTableObject->columnForPort(link.sourcePort()), "a connection reads");
        note(dataTableObject->columnForPort(link.destinationPort()), "a connection writes");
      }
    }
  }
  for (const kOSFilter* filter : filters) {
    if (filter == nullptr) continue;
    note(filter->srcField(), "a filter reads");
    note(filter->destField(), "a filter writes");
  }
  if (seriesInterface != nullptr) {
    for (const kOSSeriesMap& link : seriesInterface->seriesLinks()) {
      note(link.column, link.output ? "a series link saves" : "a series link fills");
    }
  }
  for (const kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method != nullptr) note(method->driverColumn(), "an error model reads as its driver");
  }
  return uses;
}

bool kOSModelLayout::runmodel(int* row, double* time) {
  // The callers check the layout first; this only keeps a careless caller
  // from stepping through nothing.
  if (dataTableObject == nullptr || solver == nullptr || dataTableObject->timePort() == nullptr) {
    printf("[Error]: Model layout is not suitable to run.\n");
    return false;
  }
  // A failure of an earlier run must not be reported as one of this run.
  solver->clearFailedModels();

  bool succeeded = executeScripts(preScripts);

  // After the scripts: a script reads the table back from its output file,
  // which leaves no row current.
  dataTableObject->rewind();
  const double* timePort = dataTableObject->timePort();
  double t0 = *timePort;

  kOSInitialValues* stepValues = initialValues;
  bool failureStored = false;
  while (dataTableObject->stepRow() != -1) {
    const double t1 = *timePort;
    if (!solver->solve1Step(t0, t1, stepValues)) {
      succeeded = false;
      // The first failure is the one to look at: later steps start from its
      // broken state.
      if (!failureStored) {
        failureStored = true;
        if (row != nullptr) *row = dataTableObject->pos();
        if (time != nullptr) *time = t0;
      }
    }
    stepValues = nullptr;
    t0 = t1;
  }

  if (!executeScripts(postScripts)) succeeded = false;

  for (kOSFilter* filter : filters) {
    if (filter != nullptr) filter->filter();
  }
  return succeeded;
}

bool kOSModelLayout::run() {
  if (!readyFor(*this, 1, "to run")) {
    return false;
  }
  int row = -1;
  double time = -DBL_MAX;
  if (runmodel(&row, &time)) {
    return true;
  }
  printFailureReport(solver->minStepLength(), parameterManager, solver->modelsThatDidNotSolve(),
                     row, time);
  return false;
}

double kOSModelLayout::evaluate() {
  // A refusal is the failure value: every caller minimises the score, and 0
  // would pass for a perfect fit.
  if (!readyFor(*this, 2, "to evaluate")) {
    return DBL_MAX;
  }
  return evaluatorObject->evaluate();
}

bool kOSModelLayout::calibrate() {
  if (!readyFor(*this, 2, "for calibration")) {
    return false;
  }
  keepProgressOffInputs();
  // Thousands of trial runs: their single failures are no news; the
  // calibration prints its own progress.
  evaluatorObject->setVerbose(false);
  const bool found = evaluatorObject->calibrate();
  evaluatorObject->setVerbose(true);
  return found;
}

bool kOSModelLayout::saveParameters(std::string file, bool tabDelimited) {
  if (parameterManager == nullptr) {
    printf("[Warning]: No parameters to save.\n");
    return false;
  }
  if (refusesToOverwrite(file, false)) {
    return false;
  }
  return parameterManager->saveToFile(file, tabDelimited);
}

bool kOSModelLayout::loadParameters(std::string file, bool tabDelimited) {
  if (parameterManager == nullptr) {
    return false;
  }
  loadedParameterFile = file;
  for (kOSEvaluatorMethod* method : evaluatorMethods) keepDebugTableOffInputs(method);
  std::vector<std::string> keys;
  if (tabDelimited) {
    std::vector<kOSParameterManager::ParameterLine> lines;
    if (!parameterManager->readTabDelimitedFile(file, lines)) {
      return false;
    }
    // The file's keys replace the whole store: a file of which the layout
    // takes none (a sample file, whose rows read as keys 0, 1, ...; a
    // colon-form file, whose keys end in ":") would leave every model on
    // the values it held before and the store with keys that nothing reads.
    const bool takesOne = std::any_of(lines.begin(), lines.end(), [this](const auto& line) {
      return takesParameter(line.first);
    });
    if (!lines.empty() && !takesOne) {
      printf("[Error]: Parameter file \"%s\" sets no parameter of the layout; nothing is loaded.\n",
             file.c_str());
      return false;
    }
    parameterManager->replaceParams(lines, &keys);
  } else if (!parameterManager->initFromFile(file, &keys)) {
    return false;
  }
  // A file without a parameter line (the layout, a sample file, a typing
  // error in every line) loads nothing: whatever ran next would run on the
  // values the store held before, as if they were the file's.
  if (keys.empty()) {
    printf("[Error]: Parameter file \"%s\" holds no parameter.\n", file.c_str());
    return false;
  }
  warnOfParametersTakenByNothing(file, keys);
  return true;
}

void kOSModelLayout::warnOfParametersTakenByNothing(const std::string& file,
                                                    const std::vector<std::string>& keys) const {
  for (auto key = keys.begin(); key != keys.end(); ++key) {
    // A tab-form file may name a key twice: one line says it.
    if (takesParameter(*key) || std::find(keys.begin(), key, *key) != key) continue;
    printf("[Warning]: Parameter %s of file \"%s\" is taken by no model and no evaluation "
           "setting of the layout.\n",
           parameterManager->makeLiteralFlaggedStr(*key).c_str(), file.c_str());
  }
}

bool kOSModelLayout::takesParameter(const std::string& key) const {
  // A script hands every parameter of the store to its command, which may
  // take any of them.
  if (!preScripts.empty() || !postScripts.empty()) return true;
  std::string name;
  std::string id;
  parameterManager->decomposeFlaggedStr(key, name, id);
  return takenByAModel(name, id) || followedByASetting(name, id);
}

bool kOSModelLayout::takenByAModel(const std::string& name, const std::string& id) const {
  const auto contains = [](const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  for (kOSModel* model : models) {
    if (model == nullptr) continue;
    // A model pulls its parameter under one of its attributes as id, or
    // under the bare name.
    if (contains(model->parameters(), name) &&
        (id.empty() || contains(model->modelAttributes(), id))) {
      return true;
    }
    // The initial value of a state variable V is read as V@0 or V, under
    // the model's id or without one.
    if (id.empty() || id == model->modelId()) {
      for (const std::string& variable : model->outputDataHeaders()) {
        if (name == variable || name == variable + "@0") return true;
      }
    }
  }
  return false;
}

bool kOSModelLayout::followedByASetting(const std::string& name, const std::string& id) const {
  // A dynamic setting of a comparison reads the parameter keyed to its
  // modelled column ("EVAL" for a setting without one), else the bare name.
  for (const kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method == nullptr) continue;
    for (const auto& setting : method->dynamicSettings()) {
      const std::string& registered = setting.first;
      const size_t blank = registered.find(' ');
      const std::string settingName = registered.substr(0, blank);
      const std::string column = blank == std::string::npos ? "EVAL" : registered.substr(blank + 1);
      if (settingName == name && (id.empty() || id == column)) return true;
    }
  }
  return false;
}

bool kOSModelLayout::saveResults(std::string file) {
  if (dataTableObject == nullptr) {
    printf("[Warning]: No data to save.\n");
    return false;
  }
  if (refusesToOverwrite(file, true)) {
    return false;
  }
  return dataTableObject->writeToFile(file);
}

bool kOSModelLayout::saveResultsVESTRA(std::string file) {
  if (dataTableObject == nullptr) {
    printf("[Warning]: No data to save.\n");
    return false;
  }
  if (refusesToOverwrite(file, true)) {
    return false;
  }
  if (!exportedColumns.empty()) {
    return dataTableObject->saveVESTRAFormatToFile(file, exportedColumns);
  }
  return dataTableObject->saveVESTRAFormatToFile(file);
}
