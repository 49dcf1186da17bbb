// One compared pair of data-table columns: the modelled column, which the
// simulation fills, and the measured column, which holds the observations.
//
// The link copies no values: it holds the table's ports of the two columns,
// so reading it gives the two values of the table's current row. Callers walk
// the rows themselves (kOSDataTable::setRow) and read the link after each
// move. Ports keep their addresses for as long as the table exists, so a link
// stays usable whichever row is current and after the table was reloaded by
// a script.
//
// A plain value: the layout keeps one per comparison, the evaluator and each
// error model keep copies, and every copy has its own predictive flag. In
// predictive mode no row counts as comparable (numeric() is false), so the
// error models skip every row while the series runs generate series.
#pragma once

#include <string>

class kOSDataTable;

class kOSComparisonLink {
public:
  // Both cells null, both names empty, not predictive.
  kOSComparisonLink();
  // Looks both columns up in the table (modelled first). A name is kept only
  // when its column was found; a null table gives the empty link.
  kOSComparisonLink(kOSDataTable* table, const std::string& modelled, const std::string& measured);

  // Both cells exist.
  bool valid() const { return modelledCell != nullptr && measuredCell != nullptr; }
  // Whether the current row can be compared: not predictive, valid, and
  // neither value NaN (a missing number in the table). Infinite values count
  // as numeric.
  bool numeric() const {
    return !predictive && valid() && *modelledCell == *modelledCell && *measuredCell == *measuredCell;
  }
  // The current values; 0.0 for a missing cell.
  double model() const { return modelledCell != nullptr ? *modelledCell : 0.0; }
  double measurement() const { return measuredCell != nullptr ? *measuredCell : 0.0; }

  // The column names; empty for a column that was not found.
  std::string modelField() const { return modelledName; }
  std::string measuredField() const { return measuredName; }

  // Switches predictive mode; only numeric() changes.
  void setPredictiveMode(bool on) { predictive = on; }
  bool isPredictive() const { return predictive; }

  // Whether cell is the measured or the modelled port (a null cell of the
  // link matches null).
  bool appliesTo(const double* cell) const { return cell == measuredCell || cell == modelledCell; }

  // Same two cells; names and predictive flags do not count.
  bool operator==(const kOSComparisonLink& other) const {
    return modelledCell == other.modelledCell && measuredCell == other.measuredCell;
  }
  bool operator!=(const kOSComparisonLink& other) const { return !(*this == other); }

private:
  double* modelledCell;
  double* measuredCell;
  std::string modelledName;
  std::string measuredName;
  bool predictive;
};
