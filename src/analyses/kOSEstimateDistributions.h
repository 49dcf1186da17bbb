// Histograms of a parameter sample (the SAMPLE_HIST command).
#pragma once

#include <string>
#include <vector>

// Reads the sample file (normally a sampler's sample file), leaves out the
// first burnIn rows, and writes one histogram per named parameter to the
// report file. Neither runs nor changes the layout.
void kOSEstimateDistributions(std::string sampleFile, std::vector<std::string> parameterNames,
                              std::string reportFile, int burnIn);
