#include "data/formatValue.h"

#include <charconv>

char* formatValue(double value, char* text) {
  // The general format with a precision is printf's "%.9g" by definition
  // (the 0 flag pads nothing without a width), at a fraction of its cost.
  return std::to_chars(text, text + kFormattedValueMax, value, std::chars_format::general, 9).ptr;
}
