/*
 * Applies a named statistic over a sliding window of one data table column and writes each row's
 * result into another column's port. The setters bind the table, then the source value vector and
 * destination port by name, plus the statistic and window shape. Each setter clears its previous
 * binding first, so a failed call leaves that part unset. The field setters need setDataTable to
 * have been called before them. filter() checks that the held addresses still belong to the named
 * columns, then walks every row and commits.
 */
#include "data/kOSFilter.h"

#include "data/kOSDataTable.h"
#include "numerics/statistics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Pairs a layout's statistic name with the function that computes it.
struct NamedStatistic {
  const char* name;
  kOSFilter::Statistic function;
};

// The statistics a filter can apply, by the names a layout uses for them.
const NamedStatistic kStatistics[] = {
    {"average", static_cast<kOSFilter::Statistic>(&::average)},
    {"variance", static_cast<kOSFilter::Statistic>(&::variance)},
    {"min", static_cast<kOSFilter::Statistic>(&::min)},
    {"max", static_cast<kOSFilter::Statistic>(&::max)},
    {"sumsquares", static_cast<kOSFilter::Statistic>(&::sumsquares)},
    {"sum", static_cast<kOSFilter::Statistic>(&::sum)},
};

}  // namespace

// Always returns true; a null table is accepted after a warning.
bool kOSFilter::setDataTable(kOSDataTable* table) {
  if (!table) std::printf("[Warning]: Setting the data table reference of filter to NULL.\n");
  dataTable = table;
  return true;
}

bool kOSFilter::setSrcFieldName(std::string name) {
  srcFieldName.clear();
  srcColumn = nullptr;
  if (!dataTable) {
    std::printf("[Error]: Cannot set filter source field: no data table was specified.\n");
    return false;
  }
  std::vector<double>* column = dataTable->vectorForColumn(name);
  if (!column) {
    std::printf("[Error]: Cannot set filter source field: data table has no field called \"%s\".\n",
                name.c_str());
    return false;
  }
  srcFieldName = name;
  srcColumn = column;
  return true;
}

bool kOSFilter::setDestFieldName(std::string name) {
  destFieldName.clear();
  destPort = nullptr;
  if (!dataTable) {
    std::printf("[Error]: Cannot set filter destination field: no data table was specified.\n");
    return false;
  }
  double* port = dataTable->portForColumn(name);
  if (!port) {
    std::printf(
        "[Error]: Cannot set filter destination field: data table has no field called \"%s\".\n",
        name.c_str());
    return false;
  }
  destFieldName = name;
  destPort = port;
  return true;
}

// An unknown name leaves function null (reported as "copy"), so filter() returns without doing
// anything.
bool kOSFilter::setFunction(std::string name) {
  functionName = "copy";
  function = nullptr;
  for (const NamedStatistic& candidate : kStatistics) {
    if (name == candidate.name) {
      functionName = name;
      function = candidate.function;
      return true;
    }
  }
  std::printf("[Error]: Cannot set filter type to \"%s\": unknown function. Reverting to default "
              "(%s).\n",
              name.c_str(), functionName.c_str());
  return false;
}

// A length below 1 is stored as 1 and returns false.
bool kOSFilter::setWindowLength(int newLength) {
  if (newLength < 1) {
    windowLength = 1;
    std::printf("[Error]: Filter window length cannot be smaller than 1 (%d specified).\n",
                newLength);
    return false;
  }
  windowLength = newLength;
  return true;
}

// A negative center is stored as 0 and returns false.
bool kOSFilter::setWindowCenter(int newCenter) {
  if (newCenter < 0) {
    windowCenter = 0;
    std::printf("[Error]: Filter window center index cannot be smaller than 0 (%d specified).\n",
                newCenter);
    return false;
  }
  windowCenter = newCenter;
  return true;
}

void kOSFilter::filter() {
  if (!dataTable || !function || !srcColumn || !destPort) return;
  // The columns are held by address; a column deleted since it was set (or
  // replaced by another of the same name) must not be touched.
  if (dataTable->vectorForColumn(srcFieldName) != srcColumn ||
      dataTable->portForColumn(destFieldName) != destPort) {
    return;
  }

  const int64_t rows = dataTable->numRows();
  std::vector<double> window;
  window.reserve(static_cast<size_t>(std::min<int64_t>(windowLength, rows)));
  dataTable->rewind();
  for (int64_t r = 0; r < rows; ++r) {
    // Moving to row r commits row r-1, so an in-place window sees the
    // filtered values of the rows above it.
    dataTable->setRow(static_cast<int>(r));
    // Bounds in 64 bits: a large center or length must not overflow.
    const int64_t first = std::max<int64_t>(0, r - windowCenter);
    // The window covers rows r-windowCenter up to r-windowCenter+windowLength-1, clipped to the
    // table. For example, with length 3, center 1 and 5 rows: r=0 gives first=0, end=2 (rows 0 and
    // 1); r=4 gives first=3, end=5 (rows 3 and 4).
    const int64_t end = std::min<int64_t>(rows, r - windowCenter + windowLength);
    window.clear();
    // When end <= first (a center of at least the length), the statistic receives an empty window.
    if (end > first) window.assign(srcColumn->begin() + first, srcColumn->begin() + end);
    *destPort = function(&window);
  }
  // The loop never leaves the last row, so its port is stored here.
  dataTable->commit();
}
