/*
 * Appends bounds per dimension, swapping reversed pairs into ascending order.
 */
#include "evaluation/kOSBoundsList.h"

void kOSBoundsList::add(double lower, double upper) {
  if (upper < lower)
    bounds.push_back(kOSMakeBounds(upper, lower));
  else
    bounds.push_back(kOSMakeBounds(lower, upper));
}
