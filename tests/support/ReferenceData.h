// Reads reference numbers committed in tests/reference/ (generated there by
// committed R or Python scripts, so CI needs neither tool). A file holds one
// record per line, fields separated by blanks; empty lines and lines starting
// with '#' are skipped. Numbers are parsed with strtod, so "nan", "inf" and
// "-inf" are accepted as written by R and Python.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ReferenceRecord {
  std::vector<std::string> fields;

  const std::string& key() const { return fields.at(0); }
  // Field i as a number (fails the current test when it is none).
  double number(size_t i) const;
  // Fields from index `first` to the end as numbers.
  std::vector<double> numbers(size_t first) const;
};

// All records of tests/reference/<name>; fails the current test (and returns
// nothing) when the file cannot be read.
std::vector<ReferenceRecord> readReferenceFile(const std::string& name);
