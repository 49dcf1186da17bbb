// The lower and upper bound of one parameter, as the layout declares them.
//
// The parameter store only keeps limits for the optimisers, the samplers and
// the configuration export; it neither checks nor enforces them.
#pragma once

struct kOSLimits {
  double min;  // lower limit
  double max;  // upper limit

  // True when min <= value <= max (false for a NaN value or bound).
  bool contains(double value) const;
};
