// Histograms of a parameter sample (the SAMPLE_HIST command).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Reads the sample file (normally a sampler's sample file), leaves out the
// first burnIn rows and every row at which each parameter repeats the values
// of its five rows before, and writes one histogram per named parameter to
// the report file. A parameter's column is its key in column form (k_m1_ for
// k[m1]) or the key itself, never both. Neither runs nor changes the layout.
//
// The report replaces its file only once it is complete. It never replaces
// the sample file, nor a file for which refusesReport (when given) answers
// true; the caller's refusal prints its own reason, and either counts as a
// report that cannot be opened.
//
// True when the report was written; false, after the reason, when the sample
// gives no row, a parameter has no column (or two), or the report cannot be
// opened or written whole. A burn-in that leaves no row writes an empty
// report and is no failure.
bool kOSEstimateDistributions(std::string sampleFile, std::vector<std::string> parameterNames,
                              std::string reportFile, int burnIn,
                              const std::function<bool(const std::string&)>& refusesReport = {});
