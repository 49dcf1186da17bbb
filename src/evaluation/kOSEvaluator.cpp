#include "evaluation/kOSEvaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/kOSDataTable.h"
#include "data/kOSFilter.h"
#include "engine/kOSSolver.h"
#include "evaluation/failureReport.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"

namespace {

// Scores and prior terms that make an evaluation fail.
bool unusable(double value) { return !std::isfinite(value) || value == DBL_MAX || value == -DBL_MAX; }

// Deletes each distinct non-null model of the list that keep does not hold.
void deleteMethods(const std::vector<kOSEvaluatorMethod*>& methods,
                   const std::vector<kOSEvaluatorMethod*>& keep) {
  std::vector<kOSEvaluatorMethod*> deleted;
  for (kOSEvaluatorMethod* method : methods) {
    if (method == nullptr || std::find(keep.begin(), keep.end(), method) != keep.end() ||
        std::find(deleted.begin(), deleted.end(), method) != deleted.end()) {
      continue;
    }
    deleted.push_back(method);
    delete method;
  }
}

}  // namespace

kOSEvaluator::kOSEvaluator()
    : solver(nullptr), parameterManager(nullptr), initialValues(nullptr), dataTable(nullptr),
      startRow(-1), endRow(-1), inputCell(nullptr), verbose(true), particleSwarmActive(false),
      particleSwarmMaxRounds(100), particleSwarmIdleRounds(10), particleSwarmSize(20),
      nelderMeadActive(true), nelderMeadMaxRounds(100), nelderMeadTolerance(1e-7) {}

kOSEvaluator::~kOSEvaluator() { deleteMethods(evaluatorMethods, {}); }

void kOSEvaluator::setDataTable(kOSDataTable* table) {
  if (table == nullptr || table->timePort() == nullptr) {
    printf("[Error]: Data table must have a TIME field.\n");
    dataTable = nullptr;
    return;
  }
  dataTable = table;
}

void kOSEvaluator::setEvaluatorMethods(std::vector<kOSEvaluatorMethod*> methods) {
  // A model handed in again must survive the replacement.
  deleteMethods(evaluatorMethods, methods);
  evaluatorMethods.clear();
  evaluatorWeights.clear();
  evaluatorMethods = methods;
  for (size_t i = 0; i < evaluatorMethods.size() && i < comparisonLinks.size(); ++i) {
    kOSEvaluatorMethod* method = evaluatorMethods[i];
    if (method == nullptr) continue;
    method->setDataTable(dataTable);
    method->setComparisonLink(comparisonLinks[i]);
    evaluatorWeights.push_back(1.0);
  }
}

void kOSEvaluator::setEvaluatorWeights(std::vector<double> weights) {
  for (size_t i = 0; i < weights.size() && i < evaluatorWeights.size(); ++i) {
    evaluatorWeights[i] = weights[i];
  }
}

bool kOSEvaluator::setPredictiveMode(bool on) {
  if (comparisonLinks.empty()) return true;
  for (kOSComparisonLink& link : comparisonLinks) link.setPredictiveMode(on);
  for (kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method != nullptr) method->setLinkPredictiveMode(on);
  }
  return true;
}

double kOSEvaluator::evaluate(double* values, int count) {
  if (parameterManager == nullptr) {
    printf("[Error]: Evaluator was misconfigured.\n");
    return DBL_MAX;
  }
  parameterManager->setPlainValues(values, count);
  const double score = evaluate();
  if (trialsScored == 0 || score < lowestTrialScore) lowestTrialScore = score;
  ++trialsScored;
  return score;
}

double kOSEvaluator::evaluate(std::vector<double> values) {
  if (parameterManager == nullptr) {
    printf("[Error]: Evaluator was misconfigured.\n");
    return DBL_MAX;
  }
  parameterManager->setPlainValues(values);
  return evaluate();
}

bool kOSEvaluator::misconfigured() const {
  return dataTable == nullptr || solver == nullptr || initialValues == nullptr ||
         parameterManager == nullptr || comparisonLinks.empty() || dataTable->timePort() == nullptr ||
         evaluatorMethods.empty() || comparisonLinks.size() != evaluatorMethods.size() ||
         evaluatorWeights.size() != evaluatorMethods.size();
}

void kOSEvaluator::writeInputColumn(int start) {
  const std::vector<double> values = parameterManager->plainValues();
  const std::vector<std::string> names = parameterManager->namesForPlainValues();
  const int rows = dataTable->numRows();
  for (size_t i = 0; i < values.size() && i < names.size(); ++i) {
    // Parameter Rk sets the input column at row start + k.
    const long offset = names[i].size() > 1 ? std::strtol(names[i].c_str() + 1, nullptr, 10) : 0;
    const long row = start + offset;
    if (row < 0 || row >= rows) continue;
    dataTable->setRow(static_cast<int>(row));
    *inputCell = values[i];
  }
}

double kOSEvaluator::evaluate() {
  if (misconfigured()) {
    printf("[Error]: Evaluator was misconfigured.\n");
    return DBL_MAX;
  }
  // Failures of an earlier run or command must not show in this run's report.
  solver->clearFailedModels();

  // Rows outside the table are neither stepped nor scored.
  const int rows = dataTable->numRows();
  const int start = startRow < 0 ? 0 : startRow;
  const int end = (endRow == -1 || endRow > rows) ? rows : endRow;
  // A run that names its last row scores every row it steps, that row
  // included: the sequential calibrations' windows end there, and a window's
  // last row would otherwise be fitted by no window at all. A full run has no
  // current row after its last step, so it scores up to the table's end.
  const int scoredEnd = endRow == -1 ? end : std::min(end + 1, rows);

  if (inputCell != nullptr) writeInputColumn(start);

  bool scriptsRan = executeScripts(preScripts);

  // After the scripts: a script may have reloaded the table.
  dataTable->setRow(start);
  double* timePort = dataTable->timePort();
  double tPrev = *timePort;
  kOSInitialValues* firstValues = nullptr;
  if (start == 0) {
    firstValues = initialValues;
  } else if (savedModelState.empty()) {
    printf("[Error]: Model state is empty for starting point of partial run.\n");
  } else {
    solver->setModelState(savedModelState);
  }

  bool stepFailed = false;
  int errorRow = -1;
  double errorTime = 0.0;
  kOSInitialValues* stepValues = firstValues;
  for (int k = start; k < end; ++k) {
    // Stepping ends with the table: no step leads past the last row.
    if (dataTable->stepRow() < 0) break;
    const double t = *timePort;
    if (!solver->solve1Step(tPrev, t, stepValues)) {
      stepFailed = true;
      errorRow = dataTable->pos();
      errorTime = tPrev;
    }
    stepValues = nullptr;
    tPrev = t;
  }
  // A partial run ends on a row of the table: store its results now, so that
  // scripts, filters and readers of whole columns see them.
  dataTable->commit();

  if (!executeScripts(postScripts)) scriptsRan = false;

  for (kOSFilter* filter : filters) {
    if (filter != nullptr) filter->filter();
  }

  if (stepFailed) {
    // Only a failing step adds to the solver's list of failed models, so it
    // still reads as it stood after the last failure. Taking it once here
    // rather than at every failed row keeps a run whose model fails
    // throughout linear in its rows.
    if (verbose) {
      printFailureReport(solver->minStepLength(), parameterManager, solver->modelsThatDidNotSolve(),
                         errorRow, errorTime);
    }
    return DBL_MAX;
  }
  if (!scriptsRan) {
    printf("[Warning]: At least one of the scripts did not execute properly.\n");
    return DBL_MAX;
  }

  double sum = 0.0;
  bool failed = false;
  if (evaluatorMethods[0]->priorsApply()) {
    const double logPrior = parameterManager->logLikelihood(verbose);
    sum = -logPrior;
    // A parameter outside its prior's support makes the point impossible,
    // whatever the scores would add.
    if (unusable(logPrior)) failed = true;
  }
  if (sum > -DBL_MAX) {
    for (size_t i = 0; i < evaluatorMethods.size(); ++i) {
      kOSEvaluatorMethod* method = evaluatorMethods[i];
      method->updateDynamicParams();
      const double score = method->evaluate(start + 1, scoredEnd);
      if (unusable(score)) {
        if (verbose) printf("[Warning]: Log likelihood of %s = %g\n", method->modelFieldName().c_str(), score);
        // A weight of 0 takes a finite score out of the sum; an infinite or
        // NaN one still spoils it below.
        if (evaluatorWeights[i] != 0.0) failed = true;
      }
      sum += evaluatorWeights[i] * score;
    }
  }
  if (failed || !std::isfinite(sum)) return DBL_MAX;
  return sum;
}
