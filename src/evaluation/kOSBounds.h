// The search range of one dimension of the particle swarm: a lower and an
// upper parameter value. Collected per dimension in a kOSBoundsList.
#pragma once

struct kOSBounds {
  double lower;  // the parameter value of unit coordinate 0
  double upper;  // the parameter value of unit coordinate 1
};

// The pair with the two values in the order given (unlike kOSBoundsList::add,
// which sorts them).
kOSBounds kOSMakeBounds(double lower, double upper);
