// A moving-window filter over one data-table column: for every row it takes
// the source values of a window of rows around that row, applies one
// descriptive statistic (average, variance, min, max, sumsquares or sum) and
// writes the result into the destination column at that row. Source and
// destination may be the same column; rows are filtered from the top down, so
// an in-place window holds already filtered values above its row.
//
// The layout configures each filter once and applies it after every run and
// every evaluation. Every setter reports a refused value itself and returns
// false; a filter that is not fully configured leaves the table alone.
#pragma once

#include <string>
#include <vector>

class kOSDataTable;

class kOSFilter {
public:
  // The statistic: one of the descriptive statistics of the numerics library.
  using Statistic = double (*)(const std::vector<double>*);

  kOSFilter() = default;

  // Stores the table (a null table is accepted with a warning). Call before
  // the column setters.
  bool setDataTable(kOSDataTable* table);
  // The column the statistic reads; false when there is no table or no
  // column of that name.
  bool setSrcFieldName(std::string name);
  // The column that receives the results; false as above.
  bool setDestFieldName(std::string name);
  // The statistic by exact name; any other name reverts to "copy" (none).
  bool setFunction(std::string name);
  // Rows in the window, at least 1; a smaller value sets 1 and is refused.
  bool setWindowLength(int length);
  // How many rows the window starts before its row, at least 0; a smaller
  // value sets 0 and is refused.
  bool setWindowCenter(int center);

  // Applies the filter to every row of the table. The table ends at its last
  // row, committed. Does nothing when the table, a column or the statistic is
  // missing, or a column has been deleted since it was set.
  void filter();

  // The configuration in force.
  const std::string& srcField() const { return srcFieldName; }
  const std::string& destField() const { return destFieldName; }
  const std::string& statisticName() const { return functionName; }
  int length() const { return windowLength; }
  int center() const { return windowCenter; }

private:
  kOSDataTable* dataTable = nullptr;
  std::string srcFieldName;
  std::string destFieldName;
  std::string functionName = "copy";
  Statistic function = nullptr;  // null while the name is "copy"
  int windowLength = 1;
  int windowCenter = 0;
  std::vector<double>* srcColumn = nullptr;
  double* destPort = nullptr;
};
