// The sensitivity analyses of the layout: SENS_LOC, one parameter perturbed
// at a time, and SENS_REG, all parameters drawn together from log-normal
// distributions around their values.
//
// Both drive whole simulations of the layout (never the evaluator) and keep
// the unperturbed target column in a temporary column of the data table, the
// target's name followed by " base"; the local analysis also keeps each
// perturbed run's target column, as "SENSLOC_<target>_<parameter>_<factor>".
// Afterwards the parameter values and the target column are those of the
// unperturbed run again, in place, so the links writing into the target and
// the comparisons reading it stay attached; every other column holds what
// the last run wrote. A temporary column never takes the name of a column
// the table has: the analysis would overwrite the user's column and then
// delete it under the links and comparisons that hold its port.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analyses/kOSRegionalSensitivity.h"
#include "analyses/kOSSensitivityReport.h"
#include "data/kOSDataTable.h"
#include "kernel/kOSOutputFile.h"
#include "kernel/kOSParameterManager.h"
#include "kernel/physicalMemory.h"
#include "layout/kOSModelLayout.h"
#include "numerics/kOSRandomLogNormalGenerator.h"

namespace {

// False, after saying so, when the target is no column (a misspelt name):
// every run needs its values, so nothing runs, and an earlier report under
// the report's name stays.
bool targetIsAColumn(const kOSDataTable& table, const std::string& target, const char* analysis) {
  if (table.hasColumnWithName(target)) return true;
  printf("[Error]: %s sensitivity analysis failed: column %s does not exist.\n", analysis,
         target.c_str());
  return false;
}

// False, after saying which, when one of the names is already a column.
bool columnsAreFree(kOSDataTable& table, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (table.hasColumnWithName(name)) {
      printf("[Error]: Column %s already exists; sensitivity analysis not started.\n",
             name.c_str());
      return false;
    }
  }
  return true;
}

// Writes a report through write(stream). A report must not replace a file
// the layout reads; it is then not written at all, like one that cannot be
// created. True when the report was written whole.
template <typename Writer>
bool writeReport(kOSModelLayout& layout, const std::string& file, Writer write) {
  if (layout.refusesToOverwrite(file, true)) return false;
  kOSOutputFile out(file);
  if (!out.open()) {
    printf("[Error]: Failed to create %s.\n", file.c_str());
    return false;
  }
  write(out.stream());
  if (!out.commit()) {
    printf("[Error]: Failed to write \"%s\".\n", file.c_str());
    return false;
  }
  return true;
}

// The parameter values and the target column of the unperturbed run back in
// place; the base column goes.
void restore(kOSModelLayout& layout, const std::vector<double>& saved, const std::string& target,
             const std::string& base) {
  layout.parameters()->setPlainValues(saved);
  layout.dataTable()->copyColumn(base, target, false);
  layout.dataTable()->deleteColumn(base);
}

// The local sensitivity of y against the unperturbed value b, relative to
// the factor. Row 0 is never simulated: there an unchanged value has not
// moved at all, also where b is 0.
double relativeSensitivity(double y, double b, double factor, bool firstRow) {
  if (firstRow && y == b) return 0.0;
  return ((y - b) / b) / factor;
}

}  // namespace

bool kOSModelLayout::localSensitivityAnalysis(double factor, std::string target,
                                              std::string reportFile) {
  if (validity() < 1) {
    printf("[Error]: Local sensitivity analysis failed: setup is not valid to run.\n");
    return false;
  }
  kOSDataTable& table = *dataTableObject;
  const std::vector<double> saved = parameterManager->plainValues();
  const std::vector<std::string> names = parameterManager->namesForPlainValues();
  const size_t n = saved.size();

  if (!targetIsAColumn(table, target, "Local")) return false;
  char factorText[64];
  snprintf(factorText, sizeof factorText, "%g", factor);
  const std::string base = target + " base";
  std::vector<std::string> columns;
  for (const std::string& name : names) {
    columns.push_back("SENSLOC_" + target + "_" + name + "_" + factorText);
  }
  std::vector<std::string> temporary(1, base);
  temporary.insert(temporary.end(), columns.begin(), columns.end());
  if (!columnsAreFree(table, temporary)) return false;

  run();
  table.copyColumn(target, base, true);
  const int rows = table.numRows();

  // One run per parameter, that parameter alone multiplied by 1 + factor.
  std::vector<double> values = saved;
  for (size_t i = 0; i < n; ++i) {
    values[i] = saved[i] * (1.0 + factor);
    parameterManager->setPlainValues(values);
    values[i] = saved[i];
    runmodel(nullptr, nullptr);
    table.copyColumn(target, columns[i], true);
  }

  // Every temporary column exists now: the target is a column, and none of
  // them was one before. Two parameters listed under one name share one
  // column, which holds the later run; it is converted once.
  const std::vector<double>& baseValues = *table.vectorForColumn(base);
  std::vector<const std::vector<double>*> functions;
  for (const std::string& column : columns) {
    std::vector<double>* y = table.vectorForColumn(column);
    const bool converted = std::find(functions.begin(), functions.end(), y) != functions.end();
    functions.push_back(y);
    if (converted) continue;
    const size_t common = std::min(y->size(), baseValues.size());
    for (size_t r = 0; r < common; ++r) {
      (*y)[r] = relativeSensitivity((*y)[r], baseValues[r], factor, r == 0);
    }
  }

  bool written = false;
  {
    kOSSensitivityReport report(names, functions, rows);
    report.setTable("Local sensitivity functions:\n", table.timeColumn(),
                    table.vectorForColumn(table.timeColumn()), names, functions);
    written = writeReport(*this, reportFile, [&](std::FILE* out) {
      report.write(out, "LOCAL SENSITIVITY TEST for " + target + "\nParamater perturbation=" +
                            kOSSensitivityReport::percent(factor) + "%\n");
    });
  }

  restore(*this, saved, target, base);
  for (const std::string& column : columns) table.deleteColumn(column);
  return written;
}

bool kOSModelLayout::regionalSensitivityAnalysis(double factor, std::string target,
                                                 std::string reportFile, int sampleSize) {
  kOSDataTable& table = *dataTableObject;
  const int rows = table.numRows();
  const std::vector<double> saved = parameterManager->plainValues();
  const std::vector<std::string> names = parameterManager->namesForPlainValues();
  const size_t n = saved.size();
  const size_t sets = static_cast<size_t>(sampleSize);

  if (!targetIsAColumn(table, target, "Regional")) return false;
  const std::string base = target + " base";
  if (!columnsAreFree(table, {base})) return false;

  // The draws and the outputs of every run are held at once, and the
  // variance analysis keeps each parameter's draws twice more (sorted, and
  // their run order). A sample too large for the memory is refused before
  // anything runs: the system grants a request larger than its memory and
  // kills the process only once the draws fill it.
  const double needed = static_cast<double>(sets) * (3.0 * n + rows + 2.0) * sizeof(double);
  bool fits = !(needed > physicalMemory());
  std::vector<std::vector<double>> draws;
  std::vector<double> outputs;
  try {
    if (fits) {
      draws.assign(n, std::vector<double>(sets));
      outputs.reserve(sets * static_cast<size_t>(rows));
    }
  } catch (const std::bad_alloc&) {
    fits = false;
  }
  if (!fits) {
    printf("[Error]: Regional sensitivity analysis failed: %d draw sets do not fit in memory.\n",
           sampleSize);
    return false;
  }

  run();
  table.copyColumn(target, base, true);
  const std::vector<double>* targetValues = table.vectorForColumn(target);

  // All draws of a parameter before those of the next. Only a positive value
  // is the mean of a log-normal distribution; any other value stays as it is.
  kOSRandomLogNormalGenerator generator(0.0, 1.0, 0);
  kOSRegionalSensitivity::seedDraws(generator);
  for (size_t i = 0; i < n; ++i) {
    if (!(saved[i] > 0.0 && std::isfinite(saved[i]))) {
      printf("[Warning]: Parameter %s is not positive; it is held at %g in the regional "
             "sensitivity analysis.\n",
             names[i].c_str(), saved[i]);
      std::fill(draws[i].begin(), draws[i].end(), saved[i]);
      continue;
    }
    generator.setMean(saved[i]);
    generator.setStdev(factor * saved[i]);
    for (double& draw : draws[i]) draw = generator.generate();
  }

  // One run per draw set. A failed run loses its set: the sets of the
  // successful runs move up, so that afterwards draws[i][k] and the k-th
  // output belong to the k-th successful run.
  printf("Making random simulations...");
  fflush(stdout);
  std::vector<double> values(n);
  size_t runs = 0;
  for (size_t set = 0; set < sets; ++set) {
    for (size_t i = 0; i < n; ++i) values[i] = draws[i][set];
    parameterManager->setPlainValues(values);
    const std::string ordinal = std::to_string(set + 1);
    if (runmodel(nullptr, nullptr)) {
      for (size_t i = 0; i < n; ++i) draws[i][runs] = draws[i][set];
      for (int r = 0; r < rows; ++r) {
        // A script may have reloaded the table with fewer rows.
        outputs.push_back(r < static_cast<int>(targetValues->size()) ? (*targetValues)[r] : NAN);
      }
      ++runs;
      printf(" %s", ordinal.c_str());
    } else {
      printf(" %s", std::string(ordinal.size(), '-').c_str());
    }
    fflush(stdout);
  }
  for (std::vector<double>& parameterDraws : draws) parameterDraws.resize(runs);
  printf("\nReady\n");
  const size_t failures = sets - runs;
  if (failures > 0) {
    printf("%d numerically unstable solutions were omitted (~%d%%).\n",
           static_cast<int>(failures), static_cast<int>(failures * 100 / sets));
  }

  printf("Analysing variance...");
  fflush(stdout);
  const kOSRegionalSensitivity analysis(draws, outputs, static_cast<int>(runs), rows);
  printf("\tReady.\n");

  const bool written = writeReport(*this, reportFile, [&](std::FILE* out) {
    analysis.writeReport(out, target, factor, names, table.timeColumn(),
                         table.vectorForColumn(table.timeColumn()));
  });

  restore(*this, saved, target, base);
  // A report without a single run analyses nothing.
  return written && runs > 0;
}
