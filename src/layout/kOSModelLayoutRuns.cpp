// Runs of the loaded layout and its parameter and result files: the one full
// simulation that every run outside the evaluator uses, the checked run of
// the RUN command, evaluation and calibration through the evaluator, and the
// moves between the parameter store or the data table and their files.
#include <cfloat>
#include <cstdio>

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

void kOSModelLayout::run() {
  if (!readyFor(*this, 1, "to run")) {
    return;
  }
  int row = -1;
  double time = -DBL_MAX;
  if (runmodel(&row, &time)) {
    return;
  }
  printFailureReport(solver->minStepLength(), parameterManager, solver->modelsThatDidNotSolve(),
                     row, time);
}

double kOSModelLayout::evaluate() {
  // A refusal is the failure value: every caller minimises the score, and 0
  // would pass for a perfect fit.
  if (!readyFor(*this, 2, "to evaluate")) {
    return DBL_MAX;
  }
  return evaluatorObject->evaluate();
}

void kOSModelLayout::calibrate() {
  if (!readyFor(*this, 2, "for calibration")) {
    return;
  }
  keepProgressOffInputs();
  // Thousands of trial runs: their single failures are no news; the
  // calibration prints its own progress.
  evaluatorObject->setVerbose(false);
  evaluatorObject->calibrate();
  evaluatorObject->setVerbose(true);
}

void kOSModelLayout::saveParameters(std::string file, bool tabDelimited) {
  if (parameterManager == nullptr) {
    printf("[Warning]: No parameters to save.\n");
    return;
  }
  if (refusesToOverwrite(file, false)) {
    return;
  }
  parameterManager->saveToFile(file, tabDelimited);
}

bool kOSModelLayout::loadParameters(std::string file, bool tabDelimited) {
  if (parameterManager == nullptr) {
    return false;
  }
  loadedParameterFile = file;
  for (kOSEvaluatorMethod* method : evaluatorMethods) keepDebugTableOffInputs(method);
  if (tabDelimited) {
    return parameterManager->initFromTabDelimitedFile(file);
  }
  return parameterManager->initFromFile(file);
}

void kOSModelLayout::saveResults(std::string file) {
  if (dataTableObject == nullptr) {
    printf("[Warning]: No data to save.\n");
    return;
  }
  if (refusesToOverwrite(file, true)) {
    return;
  }
  dataTableObject->writeToFile(file);
}

void kOSModelLayout::saveResultsVESTRA(std::string file) {
  if (dataTableObject == nullptr) {
    printf("[Warning]: No data to save.\n");
    return;
  }
  if (refusesToOverwrite(file, true)) {
    return;
  }
  if (!exportedColumns.empty()) {
    dataTableObject->saveVESTRAFormatToFile(file, exportedColumns);
  } else {
    dataTableObject->saveVESTRAFormatToFile(file);
  }
}
