// The report printed when a simulation of the layout did not solve, shared by
// the layout's own run and the evaluator so that both read alike:
//
//   [Warning]: Numerical stability could not be achieved with the minimal stepsize of <e>.
//   name=value  name=value  ...                      (every plain parameter)
//   *** Models causing this error ***                (each faulty model once:)
//   	<id> (<type>)
//   *** Error location ***
//   	row: #<row>
//   	starting time coordinate: <time>
//
// Without faulty models or without a known row (a row below 0) the matching
// block is replaced by a line beginning "Strange: Despite the error". The
// layout's run names its first failed step, the evaluator its last.
#pragma once

#include <vector>

class kOSModel;
class kOSParameterManager;

// faultyModels may name a model several times (once per failed step); it is
// listed once, in the order of its first appearance. A null parameter store
// lists no parameters.
void printFailureReport(double minStepLength, const kOSParameterManager* parameters,
                        const std::vector<kOSModel*>& faultyModels, int errorRow, double errorTime);
