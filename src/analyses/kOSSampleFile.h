// The sample file of the MCMC samplers, and the column form of a parameter key.
//
// The file is a tab-separated table that RUN_SAMPLE, DO_SERIES,
// DO_PRED_SERIES and SAMPLE_HIST read back: a header line
//   step <column form of each plain parameter> Evaluation alpha p burn_in acception
// and one row per thinned chain state. The file grows while the sampler
// runs: rows are gathered in memory and written in blocks of kBlockSize
// characters or more, each block followed by a flush, so a run can be
// followed in the file without a write per row.
//
// A failed write or close prints "[Error]: Failed to write \"<path>\".\n"
// once; the rows after it are dropped, the run goes on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The column form of a literal parameter key: a copy in which the first "["
// and, independently, the first "]" become "_" (k[M1] -> k_M1_, a[b][c] ->
// a_b_[c], x]y[ -> x_y_); a key without brackets is its own column form.
std::string replaceParentheses(std::string key);

class kOSSampleFile {
public:
  // The buffer goes to the file once it holds this many characters.
  static constexpr std::size_t kBlockSize = 10240;

  kOSSampleFile();
  // Writes the rows still pending and closes the file when it is open.
  ~kOSSampleFile();
  kOSSampleFile(const kOSSampleFile&) = delete;
  kOSSampleFile& operator=(const kOSSampleFile&) = delete;

  // Creates the file, or empties it when it exists. False when it cannot be
  // opened for writing (nothing printed).
  bool open(const std::string& path);
  bool isOpen() const { return file != nullptr; }

  // The header line for the parameters' literal keys, in plain-value order.
  void writeHeader(const std::vector<std::string>& literalKeys);
  // True, after one error line per clash, when that header would hold a name
  // twice: two keys of one column form (k[m1] and k_m1_), or a key whose
  // column form is one of the columns the sampler writes itself (step,
  // Evaluation, alpha, p, burn_in, acception). The runs on a sample cannot
  // tell such columns apart and would skip every row.
  static bool refusesKeys(const std::vector<std::string>& literalKeys);
  // Appends one data row to the buffer: the row number, the chain's current
  // values, the score of the current point, the step's acceptance
  // probability and uniform draw, whether the row lies after the burn-in
  // ('1') or in it ('0'), and the last window's acceptance rate in whole
  // percent. Values are written so that they read back exactly.
  void appendRow(int row, const std::vector<double>& values, double evaluation, double alpha,
                 double p, bool afterBurnIn, int acceptionPercent);
  // Writes the buffer when it holds kBlockSize characters or more.
  void writeFullBlock();
  // Writes the rows still pending and closes the file; reports a failed
  // write or close. Nothing when the file is not open. True when every row
  // of the file (the one closed last) was written.
  bool close();

  // The rows gathered and not yet written (for tests of the blocking).
  const std::string& pendingText() const { return buffer; }

private:
  void writeBuffer();
  void reportFailure();

  std::FILE* file;
  std::string path;
  std::string buffer;
  bool failed;
};
