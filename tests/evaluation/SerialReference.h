// Reference values of the AR(1)-SEP and oscillating error models, generated
// by tests/reference/serial_error_models.py into serial_error_models.txt.
#pragma once

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

inline const std::vector<ReferenceRecord>& serialReference() {
  static const std::vector<ReferenceRecord> records = readReferenceFile("serial_error_models.txt");
  return records;
}

// The numbers recorded under key; fails the current test when there are none.
inline std::vector<double> serialValues(const std::string& key) {
  for (const ReferenceRecord& r : serialReference()) {
    if (r.key() == key) return r.numbers(1);
  }
  ADD_FAILURE() << "no reference value " << key;
  return {};
}

inline double serialValue(const std::string& key) {
  const std::vector<double> values = serialValues(key);
  return values.empty() ? NAN : values[0];
}

// The debug-file lines recorded for a case, in order, tab-separated as the
// model writes them.
inline std::vector<std::string> serialDebugLines(const std::string& key) {
  std::vector<std::string> lines;
  for (const ReferenceRecord& r : serialReference()) {
    if (r.key() != "debug" || r.fields.size() < 3 || r.fields[1] != key) continue;
    std::string line;
    for (size_t i = 3; i < r.fields.size(); ++i) line += (i > 3 ? "\t" : "") + r.fields[i];
    lines.push_back(line);
  }
  return lines;
}
