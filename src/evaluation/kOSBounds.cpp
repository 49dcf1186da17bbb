/*
 * Builds a bounds pair, storing both values unchanged.
 */
#include "evaluation/kOSBounds.h"

kOSBounds kOSMakeBounds(double lower, double upper) {
  kOSBounds bounds;
  bounds.lower = lower;
  bounds.upper = upper;
  return bounds;
}
