/*
 * Computes every rank and correlation once, in the constructor, and keeps only the names, numbers
 * and row count. setTable records the table's columns by pointer, so those vectors must outlive
 * every call to write. write prints the ranks, the matrix and the table, reading each cell through
 * valueAt, so that a short or absent column prints nan.
 */
#include "analyses/kOSSensitivityReport.h"

#include <cmath>

#include "numerics/normal.h"
#include "numerics/statistics.h"

namespace {

// The value of a column at a row it may not reach (a script may have reloaded
// the table with fewer rows than the analysis counted).
double valueAt(const std::vector<double>* column, int row) {
  // A null column, such as time_ before setTable is called, also prints as nan through "%lf".
  if (column == nullptr || row >= static_cast<int>(column->size())) return NAN;
  return (*column)[static_cast<size_t>(row)];
}

// fwrite emits the name's bytes as they are, with no format processing.
void writeName(std::FILE* out, const std::string& name) {
  std::fwrite(name.data(), 1, name.size(), out);
}

}  // namespace

kOSSensitivityReport::kOSSensitivityReport(std::vector<std::string> names,
                                           std::vector<const std::vector<double>*> functions,
                                           int rows)
    : names_(std::move(names)),
      correlations_(AllocMatrix(static_cast<int>(functions.size()))),
      rows_(rows) {
  const size_t n = functions.size();
  ranks_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Worked example: rows_ = 4 and a sum of squares of 16 give sqrt(16 / 4) = 2.
    ranks_.push_back(std::sqrt(sumsquares(functions[i]) / rows_));
    correlations_[i][i] = 1.0;
    // Only j < i is computed, and each value is mirrored, so the matrix is symmetric and each pair
    // is correlated once.
    for (size_t j = 0; j < i; ++j) {
      correlations_[i][j] = correlations_[j][i] = ::correlation(functions[j], functions[i]);
    }
  }
}

kOSSensitivityReport::~kOSSensitivityReport() {
  // ranks_ has one entry per function, which is the dimension the matrix was allocated with.
  DeleteMatrix(correlations_, static_cast<int>(ranks_.size()));
}

std::string kOSSensitivityReport::percent(double factor) {
  // Truncated in double, so that a factor too large for an int still prints
  // its number.
  char text[512];
  // Worked example: 0.257 gives 25.7, truncated to 25, printing "25"; -0.019 gives -1.9, truncated
  // to -1.
  std::snprintf(text, sizeof text, "%.0f", std::trunc(factor * 100.0));
  return text;
}

void kOSSensitivityReport::setTable(std::string heading, std::string timeName,
                                    const std::vector<double>* time,
                                    std::vector<std::string> columnNames,
                                    std::vector<const std::vector<double>*> columns) {
  heading_ = std::move(heading);
  timeName_ = std::move(timeName);
  // Only the pointer is kept; the vector must stay alive until write runs.
  time_ = time;
  columnNames_ = std::move(columnNames);
  columns_ = std::move(columns);
}

void kOSSensitivityReport::write(std::FILE* out, const std::string& title) const {
  const int n = parameterCount();
  writeName(out, title);
  std::fputs("\nSensitivity ranks:\n", out);
  for (int i = 0; i < n; ++i) {
    writeName(out, names_[static_cast<size_t>(i)]);
    std::fprintf(out, "\t%lf\n", ranks_[static_cast<size_t>(i)]);
  }
  std::fputs("\nCorrelation matrix between sensitivity functions:\n", out);
  for (const std::string& name : names_) {
    std::fputc('\t', out);
    writeName(out, name);
  }
  std::fputc('\n', out);
  for (int i = 0; i < n; ++i) {
    writeName(out, names_[static_cast<size_t>(i)]);
    for (int j = 0; j < n; ++j) std::fprintf(out, "\t%lf", correlations_[i][j]);
    std::fputc('\n', out);
  }
  std::fputc('\n', out);
  writeName(out, heading_);
  // Nothing is written between the two names, so the time name starts a new line only when
  // heading_ ends in a line feed.
  writeName(out, timeName_);
  for (const std::string& name : columnNames_) {
    std::fputc('\t', out);
    writeName(out, name);
  }
  std::fputc('\n', out);
  // The row count comes from the constructor, not from the columns, which is why valueAt guards
  // each read.
  for (int r = 0; r < rows_; ++r) {
    std::fprintf(out, "%lf", valueAt(time_, r));
    for (const std::vector<double>* column : columns_) {
      std::fprintf(out, "\t%lf", valueAt(column, r));
    }
    std::fputc('\n', out);
  }
}
