// Where a table read from a parameter sample holds a parameter's values. The
// samplers name the column by the key's column form (k[M1] -> k_M1_); a sample
// made by hand may use the literal key. The runs on a sample and the sample
// histograms find their columns by this one rule.
#pragma once

#include <string>

class kOSDataTable;

// How many columns of the sample name the parameter key: the column form and,
// only when it differs, the literal key are looked up. With exactly one,
// *column gets its name; 0 (neither) and 2 (both: which one is meant is
// unknown) leave *column as it was.
int findSampleColumn(const kOSDataTable& sample, const std::string& key, std::string* column);
