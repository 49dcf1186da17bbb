/*
 * Writes the sampler's sample file, a tab-separated table with one row per step: the step number,
 * one column per parameter, then the chain's state. Rows are gathered in a string buffer and
 * written to the file in blocks, either when the caller asks through writeFullBlock or at close.
 * refusesKeys is meant to run before writeHeader, so that no two parameters and no parameter and
 * sampler column share a header name. After the first failed write, the failed flag stops all
 * later writes, so each file reports at most one failure.
 */
#include "analyses/kOSSampleFile.h"

#include <map>

#include "numerics/roundTripText.h"

namespace {

// The columns the sampler writes itself: the row number before the
// parameters, the chain's state after them.
const char* const kStepColumn = "step";
const char* const kChainColumns[] = {"Evaluation", "alpha", "p", "burn_in", "acception"};

}  // namespace

// Only the first '[' and the first ']' are replaced. "a[1]" becomes "a_1_", but "a[1][2]" becomes
// "a_1_[2]". Distinct keys such as "k[1]" and "k_1_" therefore map to one column, and refusesKeys
// catches this.
std::string replaceParentheses(std::string key) {
  const std::size_t open = key.find('[');
  if (open != std::string::npos) key[open] = '_';
  const std::size_t close = key.find(']');
  if (close != std::string::npos) key[close] = '_';
  return key;
}

kOSSampleFile::kOSSampleFile() : file(nullptr), failed(false) {}

kOSSampleFile::~kOSSampleFile() { close(); }

bool kOSSampleFile::open(const std::string& target) {
  // A file still open is flushed and closed first. When fopen fails, the object stays closed and
  // later calls write nothing.
  close();
  file = std::fopen(target.c_str(), "w");
  if (file == nullptr) return false;
  path = target;
  failed = false;
  buffer.clear();
  // A block and the row that completes it: rows are then appended without
  // the buffer growing again.
  buffer.reserve(2 * kBlockSize);
  return true;
}

void kOSSampleFile::writeHeader(const std::vector<std::string>& literalKeys) {
  if (file == nullptr) return;
  std::string header = kStepColumn;
  for (const std::string& key : literalKeys) header += "\t" + replaceParentheses(key);
  for (const char* column : kChainColumns) header += std::string("\t") + column;
  header += "\n";
  if (!failed && std::fputs(header.c_str(), file) == EOF) reportFailure();
}

bool kOSSampleFile::refusesKeys(const std::vector<std::string>& literalKeys) {
  // Column -> the key that takes it; empty for the sampler's own columns.
  std::map<std::string, std::string> taken = {{kStepColumn, ""}};
  for (const char* column : kChainColumns) taken[column] = "";
  bool refused = false;
  for (const std::string& key : literalKeys) {
    const std::string column = replaceParentheses(key);
    // emplace keeps the key that took the column first, so the message names it. The loop goes on,
    // so every collision is printed before returning.
    const auto entry = taken.emplace(column, key);
    if (entry.second) continue;
    refused = true;
    const std::string& other = entry.first->second;
    if (other.empty()) {
      std::printf("[Error]: Parameter %s would take the sample file's column %s, which the sampler "
                  "writes itself; nothing is sampled.\n",
                  key.c_str(), column.c_str());
    } else {
      std::printf("[Error]: Parameters %s and %s would both take the sample file's column %s; "
                  "nothing is sampled.\n",
                  other.c_str(), key.c_str(), column.c_str());
    }
  }
  return refused;
}

void kOSSampleFile::appendRow(int row, const std::vector<double>& values, double evaluation,
                              double alpha, double p, bool afterBurnIn, int acceptionPercent) {
  if (file == nullptr) return;
  // Room for three "%lf" numbers of any size (the largest double has 309
  // digits before the point) and the rest of the row.
  char text[1024];
  int length = std::snprintf(text, sizeof text, "%d", row);
  buffer.append(text, static_cast<std::size_t>(length));
  for (double value : values) {
    text[0] = '\t';
    // roundTripText writes the digits after the tab. The tab plus the length it returns is
    // appended.
    buffer.append(text, 1 + roundTripText(value, text + 1));
  }
  length = std::snprintf(text, sizeof text, "\t%lf\t%lf\t%lf\t%c\t%d%%\n", evaluation, alpha, p,
                         afterBurnIn ? '1' : '0', acceptionPercent);
  buffer.append(text, static_cast<std::size_t>(length));
}

void kOSSampleFile::writeFullBlock() {
  // Smaller buffers wait, and close writes whatever remains.
  if (buffer.size() >= kBlockSize) writeBuffer();
}

bool kOSSampleFile::close() {
  if (file == nullptr) return !failed;
  writeBuffer();
  // The !failed test keeps a file that already failed from being reported twice.
  if (std::fclose(file) != 0 && !failed) reportFailure();
  file = nullptr;
  return !failed;
}

void kOSSampleFile::writeBuffer() {
  if (file == nullptr) return;
  if (!failed && !buffer.empty()) {
    if (std::fputs(buffer.c_str(), file) == EOF || std::fflush(file) != 0) reportFailure();
  }
  // The buffer is cleared even after a failure, so rows appended later do not pile up in memory.
  buffer.clear();
}

void kOSSampleFile::reportFailure() {
  failed = true;
  std::printf("[Error]: Failed to write \"%s\".\n", path.c_str());
}
