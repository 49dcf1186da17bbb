/*
 * Loads blank-separated records from a file under tests/reference in the source tree and converts
 * fields to doubles; a bad field or an unreadable file is reported as a non-fatal test failure, so
 * the test goes on.
 */
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

double ReferenceRecord::number(size_t i) const {
  // at() throws std::out_of_range for an index past the last field.
  const std::string& text = fields.at(i);
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Rejects empty text and trailing characters: "1.5x" stops at 'x' and fails, though 1.5 is still
  // returned.
  if (end == text.c_str() || *end != '\0') {
    ADD_FAILURE() << "reference field is not a number: '" << text << "'";
  }
  return value;
}

std::vector<double> ReferenceRecord::numbers(size_t first) const {
  std::vector<double> out;
  for (size_t i = first; i < fields.size(); ++i) out.push_back(number(i));
  return out;
}

std::vector<ReferenceRecord> readReferenceFile(const std::string& name) {
  std::vector<ReferenceRecord> records;
  const std::string path = std::string(LR_SOURCE_DIR) + "/tests/reference/" + name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read reference file " << path;
    return records;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    ReferenceRecord record;
    std::string word;
    while (words >> word) record.fields.push_back(word);
    // Blank lines give no fields; a first word starting with '#' marks a comment even after
    // leading blanks.
    if (record.fields.empty() || record.fields[0][0] == '#') continue;
    records.push_back(record);
  }
  return records;
}
