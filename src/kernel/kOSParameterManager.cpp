#include "kernel/kOSParameterManager.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "kernel/kOSLineReader.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSOutputFile.h"
#include "numerics/kOSRandomGenerator.h"
#include "numerics/roundTripText.h"

namespace {

const char kUndefinedName[] = "< UNDEFINED >";
const char kUnknownParameter[] = "<Unknown parameter>";

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads one length of a flagged string's header the way a formatted integer
// read does: white space skipped, an optional sign, decimal digits. Returns
// false for a negative or overflowing length (the key is then no flagged
// string); a missing number reads as 0 and makes every later read 0 too.
bool readLength(const std::string& text, size_t& pos, bool& streamOk, size_t& length) {
  length = 0;
  if (!streamOk) return true;
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  bool negative = false;
  size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  size_t digitsStart = pos;
  unsigned long long value = 0;
  bool overflow = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    if (value > static_cast<unsigned long long>(INT_MAX)) overflow = true;
    if (overflow) value = static_cast<unsigned long long>(INT_MAX) + 1;  // keep it bounded
    ++pos;
  }
  if (pos == digitsStart) {
    pos = start;
    streamOk = false;
    return true;
  }
  if (overflow || (negative && value != 0)) return false;
  length = static_cast<size_t>(value);
  return true;
}

// Removes every blank and tab.
std::string withoutBlanks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t') result.push_back(c);
  }
  return result;
}

// Reads a whole parameter file as lines without their line feed. A file that
// cannot be opened or read to its end (a folder, an I/O error, a line longer
// than any parameter file has) is reported and gives false, and so does a
// device (/dev/urandom), which the reader refuses with its own message; the
// caller then changes nothing.
bool readParameterLines(const std::string& path, std::vector<std::string>& lines) {
  kOSLineReader reader(path);
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  if (!reader.isOpen() || reader.failed()) {
    if (!reader.refused()) printf("[Error]: Failed to read parameter file \"%s\".\n", path.c_str());
    return false;
  }
  return true;
}

// The number at the start of text, in any form strtod reads; false when
// there is none.
bool leadingNumber(const char* text, double& value) {
  char* end = nullptr;
  value = strtod(text, &end);
  return end != text;
}

// Drops everything from the first "#" on.
void dropComment(std::string& line) {
  size_t hash = line.find('#');
  if (hash != std::string::npos) line.erase(hash);
}

}  // namespace

kOSParameterManager::kOSParameterManager() = default;

kOSParameterManager::~kOSParameterManager() {
  // Each detach edits boundModels through detachRequest, so walk a copy. A
  // model that was bound here and later bound to another store keeps that
  // other binding: only the link to this store is cut.
  std::vector<kOSModel*> models = boundModels;
  for (kOSModel* model : models) {
    if (model->parameterManager() == this) model->detach();
  }
  boundModels.clear();
  releaseCells();
}

// --- handler operations -------------------------------------------------------

void kOSParameterManager::setValueForParam(double value, std::string key) {
  double*& cell = paramMap[key];
  if (cell == nullptr) return;
  *cell = value;
  updateBoundModels();
}

double kOSParameterManager::valueForParam(std::string key) {
  double* cell = paramMap[key];
  return cell != nullptr ? *cell : 0.0;
}

bool kOSParameterManager::hasValueForParam(std::string key) { return paramMap.count(key) != 0; }

void kOSParameterManager::setValueForParam(double value, std::string name, std::string id) {
  setValueForParam(value, makeFlaggedStr(name, id));
}

double kOSParameterManager::valueForParam(std::string name, std::string id) {
  return valueForParam(makeFlaggedStr(name, id));
}

bool kOSParameterManager::hasValueForParam(std::string name, std::string id) {
  return hasValueForParam(makeFlaggedStr(name, id));
}

// --- key conversions ----------------------------------------------------------

std::string kOSParameterManager::makeFlaggedStr(std::string name, std::string id) const {
  if (id.empty()) return name;
  return "# " + std::to_string(name.size()) + " " + std::to_string(id.size()) + " @" + name + id;
}

void kOSParameterManager::decomposeFlaggedStr(std::string key, std::string& name,
                                              std::string& id) const {
  name.clear();
  id.clear();
  size_t pos = 0;
  while (pos < key.size() && isSpace(key[pos])) ++pos;
  if (pos >= key.size() || key[pos] != '#') {
    name = key;
    return;
  }
  ++pos;
  bool streamOk = true;
  size_t nameLength = 0;
  size_t idLength = 0;
  if (!readLength(key, pos, streamOk, nameLength) || !readLength(key, pos, streamOk, idLength)) {
    name = key;
    return;
  }
  // The header holds no "@", so the first one separates it from name and id.
  size_t at = key.find('@');
  if (at == std::string::npos || key.size() - (at + 1) != nameLength + idLength) {
    name = key;
    return;
  }
  name = key.substr(at + 1, nameLength);
  id = key.substr(at + 1 + nameLength);
}

std::string kOSParameterManager::makeLiteralFlaggedStr(std::string key) const {
  std::string name, id;
  decomposeFlaggedStr(key, name, id);
  if (name.empty() || id.empty()) return key;
  return name + "[" + id + "]";
}

std::string kOSParameterManager::makeFlaggedStr(std::string literal) const {
  std::string text = withoutBlanks(literal);
  size_t close = text.rfind(']');
  size_t open = text.rfind('[');
  if (close == std::string::npos || open == std::string::npos || open == 0 || open > close ||
      close != text.size() - 1) {
    return text;
  }
  std::string name = text.substr(0, open);
  std::string id = text.substr(open + 1, close - open - 1);
  return makeFlaggedStr(name, id);
}

// --- definition and values ----------------------------------------------------

void kOSParameterManager::defineParam(std::string key) {
  double* cell = new double(0.0);
  paramValues.push_back(cell);
  valueDistributions.push_back(nullptr);
  paramMap[key] = cell;
}

void kOSParameterManager::initParam(std::string key, double value) {
  defineParam(key);
  setValueForParam(value, key);
}

void kOSParameterManager::initParam(std::string name, std::string id, double value) {
  initParam(makeFlaggedStr(name, id), value);
}

int kOSParameterManager::numberOfParams() const { return static_cast<int>(paramValues.size()); }

std::vector<double> kOSParameterManager::plainValues() const {
  std::vector<double> values;
  values.reserve(paramValues.size());
  for (const double* cell : paramValues) values.push_back(*cell);
  return values;
}

std::vector<std::string> kOSParameterManager::namesForPlainValues() const {
  std::map<const double*, const std::string*> keyOfCell;
  for (const auto& entry : paramMap) {
    if (entry.second != nullptr) keyOfCell[entry.second] = &entry.first;
  }
  std::vector<std::string> names;
  names.reserve(paramValues.size());
  for (const double* cell : paramValues) {
    auto it = keyOfCell.find(cell);
    names.push_back(it != keyOfCell.end() ? makeLiteralFlaggedStr(*it->second) : kUndefinedName);
  }
  return names;
}

void kOSParameterManager::setPlainValues(std::vector<double> values) {
  setPlainValues(values.data(), static_cast<int>(std::min<size_t>(values.size(), INT_MAX)));
}

void kOSParameterManager::setPlainValues(double* values, int count) {
  if (values != nullptr) {
    const size_t n = count > 0 ? std::min(paramValues.size(), static_cast<size_t>(count)) : 0;
    for (size_t i = 0; i < n; ++i) *paramValues[i] = values[i];
  }
  updateBoundModels();
}

int kOSParameterManager::indexOfParam(std::string key) const {
  auto it = paramMap.find(key);
  if (it == paramMap.end() || it->second == nullptr) return -1;
  auto cell = std::find(paramValues.begin(), paramValues.end(), it->second);
  return cell != paramValues.end() ? static_cast<int>(cell - paramValues.begin()) : -1;
}

// --- binding ------------------------------------------------------------------

void kOSParameterManager::bindRequest(kOSModel* model) {
  if (std::find(boundModels.begin(), boundModels.end(), model) == boundModels.end()) {
    boundModels.push_back(model);
  }
}

void kOSParameterManager::detachRequest(kOSModel* model) {
  auto it = std::find(boundModels.begin(), boundModels.end(), model);
  if (it != boundModels.end()) boundModels.erase(it);
}

void kOSParameterManager::updateBoundModels() {
  // By index: a model's refresh only reads from the store, but the list must
  // not be walked through an iterator that a change could invalidate.
  for (size_t i = 0; i < boundModels.size(); ++i) boundModels[i]->updateParameters();
}

// --- limits -------------------------------------------------------------------

void kOSParameterManager::setLimitsForParam(kOSLimits limits, std::string name, std::string id) {
  paramLimits[makeFlaggedStr(name, id)] = limits;
}

bool kOSParameterManager::hasLimitsForParam(std::string key) const {
  return paramLimits.count(key) != 0;
}

kOSLimits kOSParameterManager::limitsForParam(std::string key) {
  auto inserted = paramLimits.emplace(key, kOSLimits{0.0, 0.0});
  return inserted.first->second;
}

// --- priors -------------------------------------------------------------------

void kOSParameterManager::linkDistributionToParam(kOSRandomGenerator* prior, std::string name,
                                                  std::string id) {
  if (prior == nullptr) return;
  std::string key = makeFlaggedStr(name, id);
  auto it = paramMap.find(key);
  if (it == paramMap.end()) return;
  paramDistributions[key] = prior;
  int index = indexOfParam(key);
  if (index >= 0) valueDistributions[index] = prior;
}

double kOSParameterManager::logLikelihood(bool report) {
  double sum = 0.0;
  for (size_t i = 0; i < paramValues.size(); ++i) {
    kOSRandomGenerator* prior = valueDistributions[i];
    if (prior == nullptr) continue;
    const double value = *paramValues[i];
    const double term = prior->logLikeli(value);
    const bool outside = term == -DBL_MAX;
    if (report && (outside || std::isinf(term))) {
      const char* key = kUnknownParameter;
      for (const auto& entry : paramMap) {
        if (entry.second == paramValues[i]) {
          key = entry.first.c_str();
          break;
        }
      }
      printf("Prior log likelihood for %s=%lf is NA\n", key, value);
    }
    // Outside the support the density is zero: nothing more to add.
    if (outside) return -DBL_MAX;
    sum += term;
  }
  return sum;
}

// --- emptying -----------------------------------------------------------------

void kOSParameterManager::releaseCells() {
  for (double* cell : paramValues) delete cell;
  paramValues.clear();
  valueDistributions.clear();
  paramMap.clear();
}

void kOSParameterManager::clearAllParams() {
  releaseCells();
  paramDistributions.clear();
  paramLimits.clear();
}

// --- parameter files ------------------------------------------------------------

bool kOSParameterManager::saveToFile(std::string path, bool tabDelimited) {
  // A calibration's result replaces its starting file only once it is whole.
  kOSOutputFile out(path);
  if (!out.open()) {
    printf("[Error]: Failed to write parameter file \"%s\".\n", path.c_str());
    return false;
  }
  FILE* file = out.stream();
  const char* format = tabDelimited ? "%s\t%s\n" : "%s: %s\n";
  char value[kRoundTripTextSize];
  for (const auto& entry : paramMap) {
    const std::string& key = entry.first;
    std::string literal = !key.empty() && key[0] == '#' ? makeLiteralFlaggedStr(key) : key;
    if (entry.second == nullptr) {
      printf("[Error]: Parameter %s has no value ptr.\n", literal.c_str());
      continue;
    }
    // A saved calibration must score as it did: every digit that matters.
    roundTripText(*entry.second, value);
    fprintf(file, format, literal.c_str(), value);
  }
  // A file that could be opened but not written whole (a full disk) is as
  // lost as one that could not be opened.
  if (!out.commit()) {
    printf("[Error]: Failed to write parameter file \"%s\".\n", path.c_str());
    return false;
  }
  return true;
}

bool kOSParameterManager::initFromFile(std::string path, std::vector<std::string>* keys) {
  if (keys != nullptr) keys->clear();
  std::vector<std::string> lines;
  if (!readParameterLines(path, lines)) return false;
  // Later lines of one key replace earlier ones; the keys are applied in the
  // map's (byte) order, not in file order.
  std::map<std::string, double> noted;
  for (std::string line : lines) {
    line = withoutBlanks(line);
    dropComment(line);
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    double value;
    if (!leadingNumber(line.c_str() + colon + 1, value)) continue;
    noted[makeFlaggedStr(line.substr(0, colon))] = value;
  }
  for (const auto& entry : noted) {
    if (hasValueForParam(entry.first)) {
      setValueForParam(entry.second, entry.first);
    } else {
      initParam(entry.first, entry.second);
    }
    if (keys != nullptr) keys->push_back(entry.first);
  }
  updateBoundModels();
  return true;
}

bool kOSParameterManager::initFromTabDelimitedFile(std::string path,
                                                   std::vector<std::string>* keys) {
  if (keys != nullptr) keys->clear();
  std::vector<ParameterLine> lines;
  if (!readTabDelimitedFile(path, lines)) return false;
  replaceParams(lines, keys);
  return true;
}

bool kOSParameterManager::readTabDelimitedFile(std::string path,
                                               std::vector<ParameterLine>& accepted) const {
  accepted.clear();
  std::vector<std::string> lines;
  if (!readParameterLines(path, lines)) return false;
  for (std::string line : lines) {
    dropComment(line);
    // A word of non-blank characters, any white space, then a number.
    size_t pos = 0;
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    size_t wordStart = pos;
    while (pos < line.size() && !isSpace(line[pos])) ++pos;
    if (pos == wordStart) continue;
    std::string word = line.substr(wordStart, pos - wordStart);
    double value;
    if (!leadingNumber(line.c_str() + pos, value)) continue;
    accepted.emplace_back(makeFlaggedStr(word), value);
  }
  return true;
}

void kOSParameterManager::replaceParams(const std::vector<ParameterLine>& lines,
                                        std::vector<std::string>* keys) {
  if (keys != nullptr) keys->clear();
  // A file without a parameter line (empty, comments only) would leave an
  // empty store: it changes nothing.
  if (lines.empty()) return;
  // The file's parameters replace the store's; limits and the priors
  // recorded by key stay.
  releaseCells();
  for (const auto& [key, value] : lines) {
    initParam(key, value);
    if (keys != nullptr) keys->push_back(key);
    // A prior recorded for this key belongs to its new cell too; without this
    // every tab-form load would drop the layout's priors for good.
    auto prior = paramDistributions.find(key);
    if (prior != paramDistributions.end()) valueDistributions.back() = prior->second;
  }
  updateBoundModels();
}
