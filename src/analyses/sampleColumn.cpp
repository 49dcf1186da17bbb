/*
 * Finds the sample column of a parameter by trying the key's column form and, when different, its
 * literal key.
 */
#include "analyses/sampleColumn.h"

#include "analyses/kOSSampleFile.h"
#include "data/kOSDataTable.h"

int findSampleColumn(const kOSDataTable& sample, const std::string& key, std::string* column) {
  const std::string columnForm = replaceParentheses(key);
  const bool byColumnForm = sample.hasColumnWithName(columnForm);
  // A bracketless key equals its column form, so it is looked up once and counts at most 1.
  const bool byKey = columnForm != key && sample.hasColumnWithName(key);
  if (byColumnForm != byKey) *column = byColumnForm ? columnForm : key;
  return static_cast<int>(byColumnForm) + static_cast<int>(byKey);
}
