// The number format of the data-table files (tab-separated tables and VESTRA
// data files): a double as printf writes it with "%0.9lg", without printf.
//
// At most 9 significant digits, rounded to nearest; the exponent form
// ("1.23456789e+09", sign and at least two exponent digits) when the decimal
// exponent after rounding is below -4 or at least 9, the fixed form otherwise
// ("0.000123", "123456789"); trailing zeros and a bare decimal point dropped;
// "inf", "-inf", "nan" and "-nan" as printf writes them (the table writers
// give NaN their own text before it gets here). std::to_chars with the
// precision 9 writes exactly that; a faster way to the same digits serves
// every value that is not a close call (see formatValue.cpp).
#pragma once

#include <cstddef>

// Room that one formatted value takes at most ("-1.23456789e-308").
constexpr std::size_t kFormattedValueMax = 24;

// Writes value into text, which has room for kFormattedValueMax characters,
// without a terminating zero; returns the end of what was written.
char* formatValue(double value, char* text);
