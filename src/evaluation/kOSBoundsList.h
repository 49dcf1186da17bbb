// The bounds of a particle-swarm search, one pair per dimension in the order
// of the parameters. The number of pairs is the dimension of the search.
#pragma once

#include <vector>

#include "evaluation/kOSBounds.h"

class kOSBoundsList {
public:
  kOSBoundsList() = default;

  // Appends a pair with the smaller value as lower and the larger as upper
  // bound, so (5, 2) and (2, 5) give the same pair.
  void add(double lower, double upper);

  std::vector<kOSBounds> bounds;
};
