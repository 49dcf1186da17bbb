/*
 * Inclusive range test on a parameter's declared limits; when min is above max, every value fails.
 */
#include "kernel/kOSLimits.h"

bool kOSLimits::contains(double value) const { return min <= value && value <= max; }
