#include "analyses/kOSEstimateDistributions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analyses/sampleColumn.h"
#include "data/kOSDataTable.h"
#include "data/sameFile.h"
#include "kernel/kOSOutputFile.h"
#include "numerics/statistics.h"

namespace {

// A row at which every parameter has held its value for this many rows
// before is dropped: a chain that stands still piles its repetitions into
// one bin. The first repetitions stay, as a slow but moving chain makes them.
constexpr int kRepetitionsKept = 5;

// More retained values than this get the fixed number of bins; up to this
// many get one bin per ten values.
constexpr int kManyValues = 500;
constexpr int kBinsForManyValues = 50;

// The column of every parameter, in the order of the names
// (findSampleColumn). Prints the reason and returns false when one is found
// under neither name or under both.
bool findColumns(kOSDataTable& table, const std::vector<std::string>& names,
                 std::vector<const std::vector<double>*>& columns) {
  std::string column;
  for (const std::string& name : names) {
    const int found = findSampleColumn(table, name, &column);
    if (found == 0) {
      std::printf("[Error]: Parameter \"%s\" was not found in the sample file.\n", name.c_str());
      return false;
    }
    if (found == 2) {
      std::printf("[Error]: Parameter \"%s\" was found both with [XX] and _XX_ syntax.\n",
                  name.c_str());
      return false;
    }
    columns.push_back(table.vectorForColumn(column));
  }
  return true;
}

// Per row: whether every column holds there the value it held in each of the
// kRepetitionsKept rows before. Values are compared as doubles, so NaN never
// repeats. Without columns no row has anything to show, and all are dropped.
std::vector<char> repeatedRows(const std::vector<const std::vector<double>*>& columns,
                               std::size_t rowCount) {
  std::vector<char> repeated(rowCount, columns.empty() ? 1 : 0);
  if (columns.empty()) return repeated;
  // Only the current run length of each column is needed, not one per row.
  std::vector<int> runs(columns.size(), 0);
  for (std::size_t row = 1; row < rowCount; ++row) {
    bool all = true;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::vector<double>& values = *columns[c];
      runs[c] = values[row] == values[row - 1] ? runs[c] + 1 : 0;
      if (runs[c] < kRepetitionsKept) all = false;
    }
    repeated[row] = all ? 1 : 0;
  }
  return repeated;
}

// One parameter's histogram of its retained values (at least one). counts is
// working space, reused across parameters.
void writeHistogram(std::FILE* report, const std::string& name, const std::vector<double>& values,
                    std::vector<int>& counts) {
  const int total = static_cast<int>(values.size());
  const double lo = min(&values);
  const double hi = max(&values);
  std::fprintf(report, "\nHISTOGRAM OF %s\n", name.c_str());
  std::fprintf(report, "Bin_start\tBin_end\tBin_middle\tCount\tProportion\n");
  if (!(lo < DBL_MAX) || !(hi > -DBL_MAX)) {
    // No finite value: nothing to bin.
    std::fprintf(report, "#INVALID_DATA\t\t\t%d\t%g\n", total, 1.0);
    return;
  }

  int invalid = 0;
  for (double v : values) {
    if (!std::isfinite(v)) ++invalid;
  }
  const int bins = total > kManyValues ? kBinsForManyValues : total / 10;
  if (hi > lo && bins > 0) {
    const double width = (hi - lo) / bins;
    // bins + 1 bins: the last one starts at hi and holds the maximum (or
    // the bin before does, when the quotient rounds just below bins).
    counts.assign(static_cast<std::size_t>(bins) + 1, 0);
    for (double v : values) {
      if (!std::isfinite(v)) continue;
      // Clamped in double before the conversion: an overflowing range makes
      // the width infinite and the quotient NaN, an underflowing one makes
      // the width 0, and neither may index outside the bins.
      double position = (v - lo) / width;
      if (!(position >= 0.0)) position = 0.0;
      if (position > bins) position = bins;
      ++counts[static_cast<std::size_t>(position)];
    }
    for (int b = 0; b <= bins; ++b) {
      std::fprintf(report, "%g\t%g\t%g\t%d\t%g\n", lo + b * width, lo + (b + 1) * width,
                   lo + (b + 0.5) * width, counts[static_cast<std::size_t>(b)],
                   static_cast<double>(counts[static_cast<std::size_t>(b)]) / total);
    }
  } else {
    // All finite values equal (a single point), or fewer than ten values
    // (no width to share out): one bin from lo to hi holds them all.
    // Halves added, so that a range beyond the largest double still has
    // its middle; a single point is its own middle.
    const double middle = hi > lo ? 0.5 * lo + 0.5 * hi : lo;
    const int finite = total - invalid;
    std::fprintf(report, "%g\t%g\t%g\t%d\t%g\n", lo, hi, middle, finite,
                 static_cast<double>(finite) / total);
  }
  std::fprintf(report, "#INVALID_DATA\t\t\t%d\t%g\n", invalid,
               static_cast<double>(invalid) / total);
}

}  // namespace

bool kOSEstimateDistributions(std::string sampleFile, std::vector<std::string> parameterNames,
                              std::string reportFile, int burnIn,
                              const std::function<bool(const std::string&)>& refusesReport) {
  const auto table = std::make_unique<kOSDataTable>(sampleFile);
  const int rowCount = table->numRows();
  if (rowCount == 0) {
    std::printf("[Error]: Failed to load sample data from file \"%s\".\n", sampleFile.c_str());
    return false;
  }
  std::vector<const std::vector<double>*> columns;
  if (!findColumns(*table, parameterNames, columns)) return false;
  const std::vector<char> repeated = repeatedRows(columns, static_cast<std::size_t>(rowCount));

  // The report is not to replace what it summarises, nor another input.
  bool refused = false;
  if (sameFile(reportFile, sampleFile)) {
    std::printf("[Error]: \"%s\" is an input file and is not overwritten.\n", reportFile.c_str());
    refused = true;
  } else if (refusesReport) {
    refused = refusesReport(reportFile);
  }
  kOSOutputFile report(reportFile);
  if (refused || !report.open()) {
    std::printf("[Error]: Failed to open output file \"%s\".\n", reportFile.c_str());
    return false;
  }

  const std::size_t first = static_cast<std::size_t>(std::max(burnIn, 0));
  const std::size_t end = static_cast<std::size_t>(rowCount);
  std::vector<double> retained;
  retained.reserve(first < end ? end - first : 0);
  std::vector<int> counts;
  for (std::size_t p = 0; p < columns.size(); ++p) {
    const std::vector<double>& values = *columns[p];
    retained.clear();
    for (std::size_t row = first; row < end; ++row) {
      if (!repeated[row]) retained.push_back(values[row]);
    }
    if (retained.empty()) continue;
    writeHistogram(report.stream(), parameterNames[p], retained, counts);
  }
  if (!report.commit()) {
    std::printf("[Error]: Failed to write \"%s\".\n", reportFile.c_str());
    return false;
  }
  return true;
}
