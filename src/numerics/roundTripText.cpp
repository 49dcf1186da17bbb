#include "numerics/roundTripText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::size_t roundTripText(double value, char* buffer) {
  int length = std::snprintf(buffer, kRoundTripTextSize, "%g", value);
  if (!std::isfinite(value) || std::strtod(buffer, nullptr) == value) {
    return static_cast<std::size_t>(length);
  }
  // The shortest of the fixed and the scientific form that reads back exactly.
  std::to_chars_result end = std::to_chars(buffer, buffer + kRoundTripTextSize - 1, value);
  *end.ptr = '\0';
  return static_cast<std::size_t>(end.ptr - buffer);
}
