/*
 * Prints a solver-failure report to standard output in four parts: the minimal step length, the
 * plain parameter values, the distinct faulty models and the failed row with its time.
 */
#include "evaluation/failureReport.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"

void printFailureReport(double minStepLength, const kOSParameterManager* parameters,
                        const std::vector<kOSModel*>& faultyModels, int errorRow, double errorTime) {
  printf("[Warning]: Numerical stability could not be achieved with the minimal stepsize of %e.\n",
         minStepLength);
  if (parameters != nullptr) {
    const std::vector<std::string> names = parameters->namesForPlainValues();
    const std::vector<double> values = parameters->plainValues();
    // Names and values are paired by index, and the loop stops at the shorter list, so unmatched
    // entries on either side are not printed.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
      printf("%s=%g  ", names[i].c_str(), values[i]);
    }
  }
  printf("\n");

  std::vector<kOSModel*> listed;
  for (kOSModel* model : faultyModels) {
    // Null entries are skipped, and a repeated model is kept only at its first position.
    if (model != nullptr && std::find(listed.begin(), listed.end(), model) == listed.end()) {
      listed.push_back(model);
    }
  }
  if (!listed.empty()) {
    printf("*** Models causing this error ***\n");
    for (kOSModel* model : listed) {
      printf("\t%s (%s)\n", model->modelId().c_str(), model->modelType().c_str());
    }
  } else {
    printf("Strange: Despite the error there are no faulty models reported.\n");
  }

  // Any negative row means the location is unknown.
  if (errorRow >= 0) {
    printf("*** Error location ***\n");
    printf("\trow: #%d\n", errorRow);
    printf("\tstarting time coordinate: %lf\n", errorTime);
  } else {
    printf("Strange: Despite the error there is no location reported.\n");
  }
}
