// The summary and the report file that both sensitivity analyses give of
// their sensitivity functions (one function per parameter, one value per
// data row): a rank per parameter, the correlation matrix of the functions,
// and the table of the functions over the rows.
//
// The report reads, every number "%lf":
//
//   <title: two lines>
//
//   Sensitivity ranks:
//   <name>\t<rank>                         one line per parameter
//
//   Correlation matrix between sensitivity functions:
//   \t<name>\t<name>...
//   <name>\t<entry>\t<entry>...            one line per parameter
//
//   <heading of the functions table>
//   <time column name>\t<column name>...
//   <time>\t<value>\t<value>...            one line per row
//
// The table's columns are the functions themselves (local analysis) or a
// total variance followed by the parameters' indices (regional analysis).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class kOSSensitivityReport {
public:
  // names[i] and functions[i] belong to one parameter; every function holds
  // `rows` values (NaN allowed; a shorter vector counts its missing rows as
  // NaN). Computes the rank of each function, the root mean square over all
  // rows (a NaN row adds nothing but still counts), and the correlation
  // matrix: 1 on the diagonal, the Pearson correlation over the rows where
  // neither function is NaN elsewhere (0 when either has no spread).
  kOSSensitivityReport(std::vector<std::string> names,
                       std::vector<const std::vector<double>*> functions, int rows);
  ~kOSSensitivityReport();
  kOSSensitivityReport(const kOSSensitivityReport&) = delete;
  kOSSensitivityReport& operator=(const kOSSensitivityReport&) = delete;

  int parameterCount() const { return static_cast<int>(names_.size()); }
  double rank(int i) const { return ranks_[static_cast<size_t>(i)]; }
  double correlation(int i, int j) const { return correlations_[i][j]; }

  // The table of the report: a column named columnNames[c] holds
  // columns[c]; the rows are those of the constructor.
  void setTable(std::string heading, std::string timeName, const std::vector<double>* time,
                std::vector<std::string> columnNames,
                std::vector<const std::vector<double>*> columns);

  // The factor in percent as the titles show it: truncated toward zero.
  static std::string percent(double factor);

  // Writes the whole report after the title (which ends in its own line
  // feed). Write errors are the caller's to detect on the stream.
  void write(std::FILE* out, const std::string& title) const;

private:
  std::vector<std::string> names_;
  std::vector<double> ranks_;
  double** correlations_;
  int rows_;
  std::string heading_;
  std::string timeName_;
  const std::vector<double>* time_ = nullptr;
  std::vector<std::string> columnNames_;
  std::vector<const std::vector<double>*> columns_;
};
