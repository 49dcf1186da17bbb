#include "data/kOSDataTable.h"

#include "data/Tokenize.h"
#include "data/formatValue.h"
#include "kernel/kOSLineReader.h"
#include "kernel/kOSOutputFile.h"

#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// White space that separates the names of a header line.
const char* const kHeaderWhiteSpace = " \t\r\v\f";

void reportOpenFailure(const std::string& fileName) {
  std::printf("[Error]: failed to open data file \"%s\".\n", fileName.c_str());
}

void reportWriteFailure(const std::string& fileName) {
  std::printf("[Error]: Failed to write data table to \"%s\".\n", fileName.c_str());
}

// The longest leading part of the field that strtod accepts; NaN when no
// leading part is a number ("abc", "-"). "1.5abc" is 1.5 and "1,5" is 1:
// `textAfter` tells that text other than white space (the carriage return of
// a CRLF line) follows the number. The field ends at `end`, whose byte is
// made a zero for strtod and put back, so that the conversion sees the field
// alone, where it lies.
double fieldValue(char* begin, char* end, bool& textAfter) {
  const char kept = *end;
  *end = '\0';
  char* stop = nullptr;
  const double value = std::strtod(begin, &stop);
  *end = kept;
  if (stop == begin) return kNaN;
  while (stop < end && std::strchr(kHeaderWhiteSpace, *stop) != nullptr) ++stop;
  textAfter = stop < end;
  return value;
}

// The fields of a file whose number is followed by text that is not read,
// as a decimal comma is: how many, and where the first stands.
struct TextAfterNumbers {
  size_t fields = 0;
  int line = 0;       // data line of the first, counted as the row warnings count
  size_t field = 0;   // its index in that line
};

// One warning for the fields of a file that have text after their number,
// naming the first of them by its data line and column.
void reportTextAfterNumbers(const std::string& fileName, const TextAfterNumbers& text,
                            const std::string& column) {
  std::printf("[Warning]: Data line %d of \"%s\" has text after the number in column \"%s\", "
              "which is not read (a decimal comma ends a number); %zu field(s) of the file have "
              "such text.\n",
              text.line, fileName.c_str(), column.c_str(), text.fields);
}

// Reads the data lines after the header, in one pass over the blocks of
// whole lines the reader gives: empty lines are ignored; every other line is
// numbered from 1 and split into fields, the maximal runs of bytes other than
// blank and tab; a line of exactly `expected` fields is converted and handed
// to `acceptRow`, any other is skipped with a warning. With
// `loneReturnEndsLine`, a carriage return alone after a line's last field
// (a CRLF line that ends in a tab) ends the line and is no field. Only a
// block is held at a time, never the file. Gives the converted fields that
// have text after their number.
template <class RowSink>
TextAfterNumbers readDataLines(kOSLineReader& reader, size_t expected, bool loneReturnEndsLine,
                               RowSink acceptRow) {
  TextAfterNumbers text;
  int lineNumber = 0;
  std::vector<char*> bounds;  // start and end of each field of a line
  std::vector<double> values(expected);
  char* block = nullptr;
  char* blockEnd = nullptr;
  while (reader.nextLines(block, blockEnd)) {
    for (char* line = block; line < blockEnd;) {
      // The file's last line may end without a line feed, at the block's end.
      char* lineEnd = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(blockEnd - line)));
      if (lineEnd == nullptr) lineEnd = blockEnd;
      char* const next = lineEnd + 1;
      if (lineEnd == line) {
        line = next;
        continue;
      }
      ++lineNumber;
      bounds.clear();
      for (char* p = line; p < lineEnd;) {
        while (p < lineEnd && (*p == ' ' || *p == '\t')) ++p;
        if (p == lineEnd) break;
        bounds.push_back(p);
        while (p < lineEnd && *p != ' ' && *p != '\t') ++p;
        bounds.push_back(p);
      }
      if (loneReturnEndsLine && !bounds.empty()) {
        const char* last = bounds[bounds.size() - 2];
        if (bounds.back() - last == 1 && *last == '\r') bounds.resize(bounds.size() - 2);
      }
      const size_t fields = bounds.size() / 2;
      if (fields != expected) {
        std::printf("[Warning]: Row %d contains %zd columns instead of %zd - skipped.\n", lineNumber,
                    static_cast<ssize_t>(fields), static_cast<ssize_t>(expected));
      } else {
        for (size_t k = 0; k < fields; ++k) {
          bool textAfter = false;
          values[k] = fieldValue(bounds[2 * k], bounds[2 * k + 1], textAfter);
          if (textAfter && text.fields++ == 0) {
            text.line = lineNumber;
            text.field = k;
          }
        }
        acceptRow(values);
      }
      line = next;
    }
  }
  return text;
}

// Stores `value` into `cell` unless the cell already holds the same bits. Most
// columns (inputs, measurements) come back from a row unchanged; leaving their
// memory clean spares the write-back of every cache line of a long table,
// which more than halves the time of a step through a table larger than the
// cache.
inline void storeUnlessSame(double& cell, double value) {
  std::uint64_t held, given;
  std::memcpy(&held, &cell, sizeof held);
  std::memcpy(&given, &value, sizeof given);
  if (held != given) cell = value;
}

// Text goes to the file in blocks of about this size.
const size_t kWriteBlock = 1 << 16;

// Appends one table value: "NaN", or at most 9 significant digits.
void appendValue(std::string& text, double value) {
  if (std::isnan(value)) {
    text.append("NaN", 3);
    return;
  }
  char digits[kFormattedValueMax];
  text.append(digits, static_cast<size_t>(formatValue(value, digits) - digits));
}

// Appends one VESTRA data line without its line end: the series name, "_",
// the row index, a tab and the value.
void appendVESTRALine(std::string& text, const std::string& series, size_t row, double value) {
  char digits[kFormattedValueMax];
  text += series;
  text += '_';
  text.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, row).ptr - digits));
  text += '\t';
  text.append(digits, static_cast<size_t>(formatValue(value, digits) - digits));
}

// Hands the text gathered so far to the file once a block is full (always
// when `last`), and empties it, keeping its storage.
void writeBlock(FILE* file, std::string& text, bool last) {
  if (text.size() < kWriteBlock && !last) return;
  std::fwrite(text.data(), 1, text.size(), file);
  text.clear();
}

}  // namespace

kOSDataTable::kOSDataTable(const std::string& fileName, bool warnTextAfterNumbers) {
  initFromFile(fileName, warnTextAfterNumbers);
}

kOSDataTable::~kOSDataTable() = default;

// ---- Cursor -----------------------------------------------------------------

void kOSDataTable::setRow(int row) {
  if (row == currentRow) return;
  const bool enter = row >= 0 && row < rowCount;
  // One pass over the columns: store the port into the row being left (when
  // there is one), then load the new row or clear the port.
  if (currentRow >= 0) {
    const size_t left = static_cast<size_t>(currentRow);
    if (enter) {
      const size_t entered = static_cast<size_t>(row);
      for (const std::unique_ptr<Column>& column : columns) {
        storeUnlessSame(column->values[left], column->port);
        column->port = column->values[entered];
      }
    } else {
      for (const std::unique_ptr<Column>& column : columns) {
        storeUnlessSame(column->values[left], column->port);
        column->port = 0.0;
      }
    }
  } else if (enter) {
    for (const std::unique_ptr<Column>& column : columns)
      column->port = column->values[static_cast<size_t>(row)];
  } else {
    for (const std::unique_ptr<Column>& column : columns) column->port = 0.0;
  }
  currentRow = enter ? row : -1;
}

int kOSDataTable::stepRow() {
  if (currentRow >= 0 && currentRow < rowCount - 1) {
    setRow(currentRow + 1);
  } else {
    setRow(-1);
  }
  return currentRow;
}

void kOSDataTable::commit() {
  if (currentRow < 0) return;
  const size_t row = static_cast<size_t>(currentRow);
  for (const std::unique_ptr<Column>& column : columns) column->values[row] = column->port;
}

// ---- Columns ------------------------------------------------------------------

int kOSDataTable::getColIndex(const std::string& name) const {
  const auto it = columnIndexes.find(name);
  return it == columnIndexes.end() ? -1 : it->second;
}

bool kOSDataTable::hasColumnWithName(const std::string& name) const {
  return validIndex(getColIndex(name));
}

double* kOSDataTable::portForColumn(const std::string& name) {
  const int index = getColIndex(name);
  return validIndex(index) ? &columns[static_cast<size_t>(index)]->port : nullptr;
}

std::string kOSDataTable::columnForPort(const double* port) const {
  for (size_t k = 0; k < columns.size(); ++k) {
    if (&columns[k]->port == port) return colNameForIndex(static_cast<int>(k));
  }
  return "";
}

std::string kOSDataTable::colNameForIndex(int index) const {
  for (const auto& entry : columnIndexes) {
    if (entry.second == index) return entry.first;
  }
  return "";
}

std::vector<std::string> kOSDataTable::namesByIndex() const {
  std::vector<std::string> names(columns.size());
  std::vector<bool> named(columns.size(), false);
  for (const auto& entry : columnIndexes) {
    const size_t index = static_cast<size_t>(entry.second);
    if (index < names.size() && !named[index]) {
      names[index] = entry.first;
      named[index] = true;
    }
  }
  return names;
}

std::vector<double>* kOSDataTable::vectorForColumn(const std::string& name) {
  const int index = getColIndex(name);
  return validIndex(index) ? &columns[static_cast<size_t>(index)]->values : nullptr;
}

double kOSDataTable::valueForColumn(const std::string& name, int row) const {
  const int index = getColIndex(name);
  if (!validIndex(index) || row < 0 || row >= rowCount) return 0.0;
  return columns[static_cast<size_t>(index)]->values[static_cast<size_t>(row)];
}

void kOSDataTable::addColumn(const std::string& name, bool warn) {
  if (warn && columnIndexes.count(name) != 0) {
    std::printf("[Warning]: Column %s already exists.\n", name.c_str());
    return;
  }
  std::unique_ptr<Column> column(new Column);
  column->values.assign(static_cast<size_t>(rowCount), 0.0);
  columns.push_back(std::move(column));
  // Without the warning an existing name moves to the new column; the old
  // column keeps its values and port but has no name from then on.
  columnIndexes[name] = columnCount() - 1;
}

void kOSDataTable::copyColumn(const std::string& source, const std::string& destination,
                              bool warn) {
  const int from = getColIndex(source);
  if (!validIndex(from)) {
    std::printf("[Warning]: Column %s does not exist.\n", source.c_str());
    return;
  }
  int to = getColIndex(destination);
  if (validIndex(to)) {
    if (warn) std::printf("[Warning]: Column %s will be overwritten.\n", destination.c_str());
  } else {
    addColumn(destination, warn);
    to = columnCount() - 1;
  }
  if (to == from) return;
  // Both vectors hold rowCount values, so the destination is overwritten in
  // place and keeps its storage.
  const std::vector<double>& values = columns[static_cast<size_t>(from)]->values;
  std::copy(values.begin(), values.end(), columns[static_cast<size_t>(to)]->values.begin());
}

void kOSDataTable::deleteColumn(const std::string& name) {
  const auto it = columnIndexes.find(name);
  if (it == columnIndexes.end()) return;
  const int index = it->second;
  if (index == tField) {
    std::printf("[Error]: Cannot delete time column \"%s\".\n", name.c_str());
    return;
  }
  columns.erase(columns.begin() + index);
  columnIndexes.erase(it);
  for (auto& entry : columnIndexes) {
    if (entry.second > index) --entry.second;
  }
  if (tField > index) --tField;
}

std::vector<int> kOSDataTable::getAllIndexes() const {
  std::vector<int> indexes(columns.size());
  for (size_t k = 0; k < indexes.size(); ++k) indexes[k] = static_cast<int>(k);
  return indexes;
}

std::vector<int> kOSDataTable::getIndexesForColNames(const std::vector<std::string>& names) const {
  std::vector<int> indexes;
  if (tField != -1) indexes.push_back(tField);
  for (const std::string& name : names) {
    const int index = getColIndex(name);
    if (index >= 0 && index != tField) indexes.push_back(index);
  }
  return indexes;
}

// ---- Time column ----------------------------------------------------------------

void kOSDataTable::setTField(const std::string& name) { tField = getColIndex(name); }

void kOSDataTable::setTField(int index) {
  if (validIndex(index)) tField = index;
}

double* kOSDataTable::timePort() {
  return validIndex(tField) ? &columns[static_cast<size_t>(tField)]->port : nullptr;
}

std::string kOSDataTable::timeColumn() const { return colNameForIndex(tField); }

// ---- Text files -------------------------------------------------------------------

void kOSDataTable::initFromFile(const std::string& fileName, bool warnTextAfterNumbers) {
  kOSLineReader reader(fileName);
  if (!reader.isOpen()) {
    if (!reader.refused()) reportOpenFailure(fileName);
    return;
  }
  std::string header;
  TextAfterNumbers text;
  if (reader.next(header)) {
    std::vector<std::string> names;
    Tokenize(header, names, kHeaderWhiteSpace);
    for (const std::string& name : names) addColumn(name, true);

    text = readDataLines(reader, columns.size(), false, [this](const std::vector<double>& values) {
      for (size_t k = 0; k < values.size(); ++k) columns[k]->values.push_back(values[k]);
      ++rowCount;
    });
  }
  // A file not read to its end (a read error, a line beyond any table, as
  // from /dev/zero) is refused whole, like one that cannot be opened.
  if (reader.failed()) {
    reportOpenFailure(fileName);
    columns.clear();
    columnIndexes.clear();
    rowCount = 0;
    return;
  }
  if (warnTextAfterNumbers && text.fields > 0) {
    reportTextAfterNumbers(fileName, text, colNameForIndex(static_cast<int>(text.field)));
  }
}

void kOSDataTable::reloadFromFile(const std::string& fileName) {
  kOSLineReader reader(fileName);
  if (!reader.isOpen()) {
    if (!reader.refused()) reportOpenFailure(fileName);
    return;
  }
  // The ports keep what they hold: nothing is committed, and the next setRow
  // loads a row without writing them anywhere.
  for (const std::unique_ptr<Column>& column : columns) column->values.clear();
  rowCount = 0;
  currentRow = -1;

  std::string header;
  std::vector<std::string> names;
  bool loneReturnEndsLine = false;
  if (reader.next(header)) {
    if (header.find('\t') != std::string::npos) {
      // A tab-separated header, as writeToFile makes it: names may contain
      // blanks or be empty, so split at tabs alone and keep empty names.
      if (!header.empty() && header.back() == '\r') header.pop_back();
      std::string::size_type start = 0;
      for (;;) {
        const std::string::size_type tab = header.find('\t', start);
        names.push_back(header.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      // A header that ends in a tab, as many scripts write their lines, has
      // no last column; only a table with a column of the empty name (which
      // writeToFile writes so when it is the last) has one. Such a script's
      // CRLF rows have a carriage return alone after their last tab: it
      // ends the line and is no field.
      if (names.back().empty() && !hasColumnWithName("")) {
        names.pop_back();
        loneReturnEndsLine = true;
      }
    } else {
      Tokenize(header, names, kHeaderWhiteSpace);
    }
  }

  // Field k goes to the column that header name k names: as written, or else
  // without the white space around it (a script that pads its names to align
  // its columns). A name that still names no column, or a column already
  // named earlier in the header, drops its field.
  std::vector<Column*> targets(names.size(), nullptr);
  std::vector<bool> named(columns.size(), false);
  bool unknownNames = false;
  for (size_t k = 0; k < names.size(); ++k) {
    int index = getColIndex(names[k]);
    if (!validIndex(index)) {
      std::string& name = names[k];
      name.erase(0, std::min(name.size(), name.find_first_not_of(kHeaderWhiteSpace)));
      name.erase(name.find_last_not_of(kHeaderWhiteSpace) + 1);
      index = getColIndex(name);
      if (!validIndex(index)) unknownNames = true;
    }
    if (validIndex(index) && !named[static_cast<size_t>(index)]) {
      named[static_cast<size_t>(index)] = true;
      targets[k] = columns[static_cast<size_t>(index)].get();
    }
  }

  // A script's table comes back at every run, thousands of times in a
  // calibration: its warnings are given once until clearReloadWarnings.
  const bool warns = warnedReloads.count(fileName) == 0;
  if (warns && unknownNames) {
    for (size_t k = 0; k < names.size(); ++k) {
      if (targets[k] == nullptr && !hasColumnWithName(names[k])) {
        std::printf("[Warning]: Column \"%s\" of \"%s\" names no column of the data table; its "
                    "values are not read.\n",
                    names[k].c_str(), fileName.c_str());
      }
    }
  }

  const TextAfterNumbers text =
      readDataLines(reader, names.size(), loneReturnEndsLine,
                    [this, &targets](const std::vector<double>& values) {
                      for (size_t k = 0; k < values.size(); ++k) {
                        if (targets[k]) targets[k]->values.push_back(values[k]);
                      }
                      ++rowCount;
                    });

  // A column that the header does not name has no value in the file.
  for (size_t index = 0; index < columns.size(); ++index) {
    if (!named[index]) columns[index]->values.assign(static_cast<size_t>(rowCount), kNaN);
  }
  // A file not read to its end gives no rows rather than a part of a table.
  if (reader.failed()) {
    reportOpenFailure(fileName);
    for (const std::unique_ptr<Column>& column : columns) column->values.clear();
    rowCount = 0;
  } else if (warns && text.fields > 0) {
    reportTextAfterNumbers(fileName, text, names[text.field]);
  }
  if (warns && (unknownNames || text.fields > 0)) warnedReloads.insert(fileName);
}

bool kOSDataTable::writeToFile(const std::string& fileName) {
  return writeToFile(fileName, getAllIndexes());
}

bool kOSDataTable::writeToFile(const std::string& fileName, const std::vector<int>& indexes) {
  // The old file stays whole until the new one is: a run killed while it
  // writes, or a full disk, must not cost the previous result.
  kOSOutputFile out(fileName);
  if (!out.open()) {
    reportWriteFailure(fileName);
    return false;
  }
  FILE* file = out.stream();
  commit();

  const std::vector<std::string> names = namesByIndex();
  std::vector<const std::vector<double>*> written;
  for (const int index : indexes) {
    // An index outside the table would read foreign memory: leave it out.
    if (!validIndex(index)) continue;
    if (!written.empty()) std::fputc('\t', file);
    const std::string& name = names[static_cast<size_t>(index)];
    std::fwrite(name.data(), 1, name.size(), file);
    written.push_back(&columns[static_cast<size_t>(index)]->values);
  }
  std::fputc('\n', file);

  // The rows are formatted into one block of text that goes to the file
  // whenever it is full: no call per value.
  std::string text;
  text.reserve(kWriteBlock + written.size() * (kFormattedValueMax + 1) + 1);
  for (size_t row = 0; row < static_cast<size_t>(rowCount); ++row) {
    for (size_t k = 0; k < written.size(); ++k) {
      if (k > 0) text += '\t';
      appendValue(text, (*written[k])[row]);
    }
    text += '\n';
    writeBlock(file, text, false);
  }
  writeBlock(file, text, true);

  // A full disk shows only here: never leave a truncated file reported as
  // written.
  if (!out.commit()) {
    reportWriteFailure(fileName);
    return false;
  }
  return true;
}

// ---- VESTRA data format -------------------------------------------------------------

bool kOSDataTable::saveVESTRAFormatToFile(const std::string& fileName) {
  return saveVESTRAFormatToFile(fileName, getAllIndexes());
}

bool kOSDataTable::saveVESTRAFormatToFile(const std::string& fileName,
                                          const std::vector<std::string>& names) {
  return saveVESTRAFormatToFile(fileName, getIndexesForColNames(names));
}

bool kOSDataTable::saveVESTRAFormatToFile(const std::string& fileName,
                                          const std::vector<int>& indexes) {
  if (!validIndex(tField)) {
    std::printf(
        "[Error]: Cannot export into VESTRA format without a previously specified time field.\n");
    return false;
  }
  kOSOutputFile out(fileName);
  if (!out.open()) {
    reportWriteFailure(fileName);
    return false;
  }
  FILE* file = out.stream();
  commit();

  // The lines of VESTRAdata, gathered into blocks of text instead of one
  // string per line.
  const std::vector<std::string> names = namesByIndex();
  std::string text;
  for (const int index : indexes) {
    if (index == tField || !validIndex(index)) continue;
    // As VESTRAdata of the column's name: a column without a name of its own
    // writes what the name "" finds, if anything.
    const std::string& series = names[static_cast<size_t>(index)];
    const std::vector<double>* coded = VESTRAValues(series);
    if (coded == nullptr) continue;
    const std::vector<double>& values = *coded;
    for (size_t row = 0; row < values.size(); ++row) {
      if (std::isnan(values[row])) continue;
      appendVESTRALine(text, series, row, values[row]);
      text += '\n';
      writeBlock(file, text, false);
    }
  }
  writeBlock(file, text, true);

  if (!out.commit()) {
    reportWriteFailure(fileName);
    return false;
  }
  return true;
}

std::vector<std::string> kOSDataTable::VESTRAdata(const std::string& column,
                                                  const std::string& label) const {
  std::vector<std::string> lines;
  const std::vector<double>* coded = VESTRAValues(column);
  if (coded == nullptr) return lines;

  const std::string& series = label.empty() ? column : label;
  const std::vector<double>& values = *coded;
  for (size_t row = 0; row < values.size(); ++row) {
    if (std::isnan(values[row])) continue;
    lines.emplace_back();
    appendVESTRALine(lines.back(), series, row, values[row]);
  }
  return lines;
}

const std::vector<double>* kOSDataTable::VESTRAValues(const std::string& column) const {
  const int index = getColIndex(column);
  if (!validIndex(index) || index == tField) return nullptr;
  return &columns[static_cast<size_t>(index)]->values;
}
