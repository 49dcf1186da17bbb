// The sequential calibrations of kOSEvaluator: the data table's rows fall into
// events marked by a flag column, and each event's window of rows is
// calibrated on its own, from the model state in which the previous window's
// best run ended. SEQ_CAL calibrates the store's plain parameters anew in every
// window; SEQ_INP replaces the store by one parameter per stepped row of the
// window, which the evaluator writes into an input column.
#include "evaluation/kOSEvaluator.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/kOSDataTable.h"
#include "engine/kOSSolver.h"
#include "kernel/kOSLimits.h"
#include "kernel/kOSParameterManager.h"

namespace {

const char* const kEvaluationColumn = "Evaluation";

// The limits of an input parameter of SEQ_INP.
const kOSLimits kInputLimits = {0.0, 200.0};

// A cell of the table and the value it takes in every row of a window.
using CellValue = std::pair<double*, double>;

// Puts the partial-run fields back however a procedure ends, so that later
// runs of the process are full runs again and write no input column.
class PartialRunReset {
public:
  explicit PartialRunReset(kOSEvaluator& evaluator) : evaluator_(evaluator) {}
  ~PartialRunReset() {
    evaluator_.startRow = -1;
    evaluator_.endRow = -1;
    evaluator_.inputCell = nullptr;
  }
  PartialRunReset(const PartialRunReset&) = delete;
  PartialRunReset& operator=(const PartialRunReset&) = delete;

private:
  kOSEvaluator& evaluator_;
};

bool missingParts(const kOSEvaluator& evaluator) {
  if (evaluator.dataTable != nullptr && evaluator.parameterManager != nullptr &&
      evaluator.solver != nullptr) {
    return false;
  }
  // Only an evaluator built by hand lacks them; the layout makes none such.
  std::printf("[Error]: Evaluator was misconfigured.\n");
  return true;
}

// True, after one error line per parameter, when a parameter would be stored
// in a column that the procedure or the runs read or write: the windows
// would fit the parameter's own values (a measured column), merge (the flag
// column), or the score and the value would share one column.
bool parametersClashWithColumns(const std::vector<std::string>& names, const std::string& timeColumn,
                                const std::string& flag,
                                std::map<std::string, std::string> columnsInUse) {
  columnsInUse[kEvaluationColumn] = "holds the windows' scores";
  columnsInUse[flag] = "marks the windows";
  // Every run reads the time column: values written into it would stop
  // every later simulation of the process.
  if (!timeColumn.empty()) columnsInUse[timeColumn] = "holds the times";
  bool clash = false;
  for (const std::string& name : names) {
    const auto use = columnsInUse.find(name);
    if (use == columnsInUse.end()) continue;
    std::printf("[Error]: Parameter %s would be stored in the column %s, which %s; no window is "
                "calibrated.\n",
                name.c_str(), name.c_str(), use->second.c_str());
    clash = true;
  }
  return clash;
}

// False, after saying so, when the table has no column of that name.
bool reportMissingColumn(const kOSDataTable& table, const std::string& name) {
  if (table.hasColumnWithName(name)) return true;
  std::printf("[Error]: There is no data column with name: %s\n", name.c_str());
  return false;
}

// The last row of the window that begins at row first: the row before the
// next row whose flag turns from exactly 0 to anything else (NaN included),
// or the table's last row. A missing flag column reads 0 everywhere.
int windowEnd(const kOSDataTable& table, const std::string& flag, int first) {
  const int rows = table.numRows();
  for (int r = first + 1; r < rows; ++r) {
    if (table.valueForColumn(flag, r - 1) == 0.0 && table.valueForColumn(flag, r) != 0.0) {
      return r - 1;
    }
  }
  return rows - 1;
}

// Writes each value into its cell on rows first .. last, then rewinds.
void writeRows(kOSDataTable& table, int first, int last, const std::vector<CellValue>& cells) {
  for (int row = first; row <= last; ++row) {
    table.setRow(row);
    for (const CellValue& cell : cells) *cell.first = cell.second;
  }
  // Stored now, also when the last row written is the row rewound to.
  table.commit();
  table.rewind();
}

// The table writer replaces the file only once the new table is complete: a
// run stopped while it writes still leaves the previous window's table.
void writeTemporaryResults(kOSDataTable& table) { table.writeToFile(kOSEvaluator::kTemporaryResults); }

// The procedure both calibrations share. For every window: prepare the store
// (start row, last row), calibrate on the window's partial run, score the best
// values once more, keep the models' state for the next window, let record
// store the result (start row, last row, best values, score) and write the
// table, unless writeResults is off.
void calibrateWindows(
    kOSEvaluator& evaluator, const std::string& flag, bool writeResults,
    const std::function<void(int, int)>& prepare,
    const std::function<void(int, int, const std::vector<double>&, double)>& record) {
  kOSDataTable& table = *evaluator.dataTable;
  table.rewind();
  evaluator.savedModelState.clear();

  const int rows = table.numRows();
  for (int first = 0; first < rows;) {
    const int last = windowEnd(table, flag, first);
    const int start = first == 0 ? 0 : first - 1;
    // Row 0 alone, when the flag turns at row 1: its run would step no row,
    // so there is nothing to fit, and the windows after it still are.
    if (last > start) {
      std::printf("Optimizing between row #%d and %d...\t", start, last);
      std::fflush(stdout);
      prepare(start, last);

      evaluator.startRow = start;
      evaluator.endRow = last;
      evaluator.calibrate();
      const std::vector<double> best = evaluator.parameterManager->plainValues();
      const double score = evaluator.evaluate(best);
      std::printf("Best performace: %lg\n", score);
      evaluator.savedModelState = evaluator.solver->modelState();

      record(start, last, best, score);
      if (writeResults) writeTemporaryResults(table);
    }
    first = last + 1;
  }
}

}  // namespace

// The whole table after every window, so that a long run that is stopped
// still leaves the windows it finished.
const char* const kOSEvaluator::kTemporaryResults = "._temporary_results.txt";

bool kOSEvaluator::sequentialCalibrateParameters(
    std::string flagColumn, const std::map<std::string, std::string>& columnsInUse) {
  PartialRunReset reset(*this);
  if (missingParts(*this)) return false;
  kOSDataTable& table = *dataTable;
  kOSParameterManager& store = *parameterManager;

  const std::vector<std::string> names = store.namesForPlainValues();
  if (parametersClashWithColumns(names, table.timeColumn(), flagColumn, columnsInUse)) {
    return false;
  }
  reportMissingColumn(table, flagColumn);
  const std::vector<double> startingValues = store.plainValues();

  for (const std::string& name : names) table.addColumn(name, true);
  table.addColumn(kEvaluationColumn, true);
  double* evaluationPort = table.portForColumn(kEvaluationColumn);

  // The columns found, with the index of their parameter.
  std::vector<std::pair<double*, size_t>> columns;
  for (size_t i = 0; i < names.size(); ++i) {
    double* port = table.portForColumn(names[i]);
    if (port == nullptr) {
      std::printf("[Error]: Could not find data field for parameter %s.\n", names[i].c_str());
      continue;
    }
    columns.push_back({port, i});
  }

  std::vector<CellValue> cells;
  for (const auto& column : columns) cells.push_back({column.first, startingValues[column.second]});
  writeRows(table, 0, table.numRows() - 1, cells);

  std::printf("*** Sequential parameter calibration procedure ***\n");
  calibrateWindows(
      *this, flagColumn, writesTemporaryResults,
      [&](int, int) { store.setPlainValues(startingValues); },
      [&](int start, int last, const std::vector<double>& best, double score) {
        // Without a parameter column there is nothing to show a score for.
        if (columns.empty()) return;
        cells.clear();
        for (const auto& column : columns) cells.push_back({column.first, best[column.second]});
        cells.push_back({evaluationPort, score});
        writeRows(table, start + 1, last, cells);
      });
  return true;
}

bool kOSEvaluator::sequentialCalibrateInputs(std::string flagColumn, std::string inputColumn,
                                             kOSRandomGenerator* prior) {
  PartialRunReset reset(*this);
  if (missingParts(*this)) return false;
  kOSDataTable& table = *dataTable;
  kOSParameterManager& store = *parameterManager;

  // Without the flag column the table is one window; without the input
  // column, or with the time column, nothing is adjusted: the windows still
  // run (their scores are those of the input as it is), but the request
  // was not carried out.
  reportMissingColumn(table, flagColumn);
  bool adjusted = reportMissingColumn(table, inputColumn);
  table.addColumn(kEvaluationColumn, true);
  double* evaluationPort = table.portForColumn(kEvaluationColumn);
  if (adjusted && inputColumn == table.timeColumn()) {
    // Adjusted times would stop every later simulation of the process.
    std::printf("[Error]: The time column %s is not adjusted as an input.\n", inputColumn.c_str());
    adjusted = false;
  } else {
    inputCell = table.portForColumn(inputColumn);
  }

  std::printf("*** Sequential input adjustment procedure ***\n");
  calibrateWindows(
      *this, flagColumn, writesTemporaryResults,
      [&](int start, int last) {
        store.clearAllParams();
        // R<k> drives the step into row start + k: one per stepped row.
        for (int k = 1; k <= last - start; ++k) {
          const std::string name = "R" + std::to_string(k);
          store.initParam(name, 1.0);
          store.setLimitsForParam(kInputLimits, name, "");
          if (prior != nullptr) store.linkDistributionToParam(prior, name, "");
        }
      },
      [&](int start, int last, const std::vector<double>&, double score) {
        writeRows(table, start + 1, last, {{evaluationPort, score}});
      });
  return adjusted;
}
