// Runs of the layout on a parameter sample: RUN_SAMPLE simulates every row
// of the sample and records which simulations succeeded; DO_SERIES and
// DO_PRED_SERIES score rows after the burn-in and write the error models'
// sample series of each; DO_BEST_SERIES scores one parameter file and writes
// the best-solution files from it.
//
// The sample is usually a sampler's sample file, read as a data table owned
// by the operation. Nothing is restored afterwards: the parameter store keeps
// the values of the last row run, the data table that row's simulation.
#include <sys/types.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analyses/kOSSampleFile.h"
#include "analyses/kOSSeriesFile.h"
#include "analyses/sampleColumn.h"
#include "data/kOSDataTable.h"
#include "data/kOSSeriesInterface.h"
#include "data/sameFile.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"

namespace {

// The progress item of one sample row: " <row>" for a row that ran, else a
// blank and one dash per decimal digit of row + 1 (row 9 gives two). Flushed
// at once, so that a long run can be followed on the console.
void printProgress(int row, bool succeeded) {
  if (succeeded) {
    std::printf(" %d", row);
  } else {
    // Digits counted with integers: log10 of a power of ten may come out
    // just below the whole number.
    char dashes[16] = " -";
    int length = 2;
    for (long long rest = (static_cast<long long>(row) + 1) / 10; rest > 0; rest /= 10) {
      dashes[length++] = '-';
    }
    dashes[length] = '\0';
    std::fputs(dashes, stdout);
  }
  std::fflush(stdout);
}

// The sample's columns of the store's plain parameters, in plain-value
// order (findSampleColumn). The search stops at the first parameter without
// a column (missing) or with two (both); each run reports that in its own
// words.
struct ParameterColumns {
  std::vector<double*> ports;
  std::string failedKey;
  bool missing = false;
  bool both = false;
};

ParameterColumns findParameterColumns(kOSDataTable& sample, const std::vector<std::string>& keys) {
  ParameterColumns columns;
  std::string column;
  for (const std::string& key : keys) {
    const int found = findSampleColumn(sample, key, &column);
    if (found != 1) {
      columns.missing = found == 0;
      columns.both = found == 2;
      columns.failedKey = key;
      return columns;
    }
    columns.ports.push_back(sample.portForColumn(column));
  }
  return columns;
}

// The sample table of a run; null, after the table reader's message and the
// run's own, when the file gives no row.
std::unique_ptr<kOSDataTable> loadSample(const std::string& sampleFile) {
  auto sample = std::make_unique<kOSDataTable>(sampleFile);
  if (sample->numRows() > 0) return sample;
  std::printf("[Error]: Failed to load parameter sample from file \"%s\".\n", sampleFile.c_str());
  return nullptr;
}

// Whether an output of a sample run would replace one of the files it
// reads: those of the layout, and the sample file. Prints the refusal.
bool refusesSampleOutput(const kOSModelLayout& layout, const std::string& path,
                         const std::string& sampleFile) {
  if (sameFile(path, sampleFile)) {
    std::printf("[Error]: \"%s\" is an input file and is not overwritten.\n", path.c_str());
    return true;
  }
  return layout.refusesToOverwrite(path, true);
}

// Copies the current row's parameter values into the store (which refreshes
// the models). values has one place per port.
void installRow(kOSParameterManager* store, const std::vector<double*>& ports,
                std::vector<double>& values) {
  for (std::size_t i = 0; i < ports.size(); ++i) values[i] = *ports[i];
  store->setPlainValues(values.data(), static_cast<int>(values.size()));
}

}  // namespace

bool kOSModelLayout::runOnSample(std::string sampleFile, std::string outFile) {
  if (validity() < 1) {
    std::printf("[Error]: Model layout is not suitable to run.\n");
    return false;
  }
  // Asked before the first row: a refused output would otherwise come to
  // light only once every row has run.
  if (refusesSampleOutput(*this, outFile, sampleFile)) return false;
  std::unique_ptr<kOSDataTable> sample = loadSample(sampleFile);
  if (!sample) return false;

  // A sample that has the column already keeps it (after the table's
  // warning); its values are overwritten.
  sample->addColumn("Numerical_stability", true);
  double* stability = sample->portForColumn("Numerical_stability");

  const ParameterColumns columns =
      findParameterColumns(*sample, parameterManager->namesForPlainValues());
  const char* const key = columns.failedKey.c_str();
  if (columns.missing) {
    std::printf("[Error]: Parameter \"%s\" was not found in the sample file.\n", key);
    return false;
  }
  if (columns.both) {
    std::printf("[Error]: Parameter \"%s\" was found both with [XX] and _XX_ syntax.\n", key);
    return false;
  }
  std::vector<double> values(columns.ports.size());

  std::printf("Running sample simulations...");
  const int rows = sample->numRows();
  int succeededRows = 0;
  sample->setRow(0);
  for (int r = 0; r < rows; ++r) {
    installRow(parameterManager, columns.ports, values);
    if (seriesInterface != nullptr) seriesInterface->refreshInputs();
    const bool succeeded = runmodel(nullptr, nullptr);
    printProgress(r, succeeded);
    if (succeeded) ++succeededRows;
    *stability = succeeded ? 1.0 : 0.0;
    if (seriesInterface != nullptr) seriesInterface->refreshOutputs();
    // Leaving the row stores its stability value.
    sample->stepRow();
  }

  // The table shows which rows failed even when all did; a sample of which
  // no row ran is still no result.
  const bool written = sample->writeToFile(outFile);
  std::printf("\nReady\n");
  return written && succeededRows > 0;
}

bool kOSModelLayout::runStandardSeriesOnSample(std::string sampleFile, int rounds,
                                               bool predictive) {
  // The run scores through the evaluator and writes the error models'
  // series: a layout without comparisons has neither.
  if (evaluatorObject == nullptr || validity() < 2) {
    std::printf("[Error]: Model layout is not suitable to evaluate.\n");
    return false;
  }
  std::unique_ptr<kOSDataTable> sample = loadSample(sampleFile);
  if (!sample) return false;
  const double* burnIn = sample->portForColumn("burn_in");

  // Every refusal that needs no series file comes before the first one is
  // opened, which empties it: a refused run leaves the series of an earlier
  // run as they were.
  const ParameterColumns columns =
      findParameterColumns(*sample, parameterManager->namesForPlainValues());
  const char* const key = columns.failedKey.c_str();
  const std::string columnForm = replaceParentheses(columns.failedKey);
  if (columns.missing) {
    std::printf("[Error]: Parameter \"%s\"/\"%s\" was not found in the sample file.\n",
                columnForm.c_str(), key);
    return false;
  }
  if (columns.both) {
    std::printf("[Error]: Parameter \"%s\" was also found as \"%s\".\n", key, columnForm.c_str());
    return false;
  }

  // About `rounds` rows after the burn-in, at an even stride; only those
  // rows are run.
  int rowsAfterBurnIn = 0;
  if (burnIn != nullptr) {
    for (double value : *sample->vectorForColumn("burn_in")) {
      if (value > 0) ++rowsAfterBurnIn;
    }
  }
  if (rowsAfterBurnIn == 0) {
    std::printf("[Error]: No row of the sample file \"%s\" lies after the burn-in (a burn_in "
                "value above 0).\n",
                sampleFile.c_str());
    return false;
  }
  int stride = 1;
  if (rounds > 0) stride = std::max(1, rowsAfterBurnIn / rounds);

  // Each series name once, at its first place: two error models on one
  // modelled column (replicate measurements) announce the same names, and
  // their series share one entry of the map below, the later model's.
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method == nullptr) continue;
    for (const std::string& name : method->sampleSeriesNames()) {
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  // A series file that cannot be made leaves the run to write the others;
  // the run then has not written what it was asked for.
  bool complete = true;
  std::vector<std::unique_ptr<kOSSeriesFile>> files;
  for (const std::string& name : names) {
    files.push_back(std::make_unique<kOSSeriesFile>());
    const std::string path = "series_" + name + ".txt";
    // A file that would replace an input counts as one that cannot be
    // created: its refusal is its message.
    if (refusesSampleOutput(*this, path, sampleFile)) {
      complete = false;
      continue;
    }
    if (!files.back()->open(path)) {
      std::printf("[Error]: Failed to open %s.\n", path.c_str());
      complete = false;
    }
  }
  std::vector<double> values(columns.ports.size());

  // All three copies of the links: the layout's, the evaluator's and the
  // error models'.
  for (kOSComparisonLink& link : comparisonLinks) link.setPredictiveMode(predictive);
  evaluatorObject->setPredictiveMode(predictive);
  if (predictive) std::printf("Running sample simulations (purely predictive mode)...\n");
  evaluatorObject->setVerbose(false);

  std::map<std::string, std::vector<double>> series;
  const int rows = sample->numRows();
  int succeededRows = 0;
  int r = 0;
  while (r < rows) {
    sample->setRow(r);
    if (burnIn == nullptr || !(*burnIn > 0)) {
      ++r;
      continue;
    }
    installRow(parameterManager, columns.ports, values);
    if (seriesInterface != nullptr) seriesInterface->refreshInputs();
    const bool succeeded = evaluatorObject->evaluate() != DBL_MAX;
    printProgress(r, succeeded);
    if (succeeded) {
      ++succeededRows;
      series.clear();
      for (kOSEvaluatorMethod* method : evaluatorMethods) {
        if (method != nullptr) method->createSampleSeries(&series);
      }
      for (std::size_t k = 0; k < names.size(); ++k) {
        const auto found = series.find(names[k]);
        if (found == series.end()) {
          std::printf("\n[Error]: Could not find series sample for %s.\n", names[k].c_str());
        } else if (!files[k]->isOpen() || found->second.empty()) {
          std::printf("\n[Error]: Corrupt series sample: FD=%p, data size=%zd\n",
                      static_cast<void*>(files[k]->handle()),
                      static_cast<ssize_t>(found->second.size()));
        } else {
          files[k]->appendLine(found->second);
        }
      }
      if (seriesInterface != nullptr) seriesInterface->refreshOutputs();
    }
    r += stride;
  }

  evaluatorObject->setVerbose(true);
  for (const std::unique_ptr<kOSSeriesFile>& file : files) {
    if (!file->close()) complete = false;
  }
  for (kOSComparisonLink& link : comparisonLinks) link.setPredictiveMode(false);
  evaluatorObject->setPredictiveMode(false);
  std::printf("\nReady\n");
  // No row scored (every one failed): the series files are empty.
  return complete && succeededRows > 0;
}

bool kOSModelLayout::createBestSeries(std::string parameterFile) {
  if (parameterFile.empty()) return false;
  if (evaluatorObject == nullptr || validity() < 2) {
    std::printf("[Error]: Model layout is not suitable to evaluate.\n");
    return false;
  }
  // A file that cannot be read or holds no parameter (after its message)
  // would score whatever the store holds and replace the best files of a
  // sampler's run with it.
  if (!loadParameters(parameterFile, false)) return false;
  // A failed evaluation still writes its files; its report says why, and
  // the command fails.
  const bool evaluated = evaluatorObject->evaluate() != DBL_MAX;
  const bool written = saveBestSolutionSoFar();
  return evaluated && written;
}
