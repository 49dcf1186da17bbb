#include "data/formatValue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The general format with a precision is printf's "%.9g" by definition (the 0
// flag pads nothing without a width).
char* formatExactly(double value, char* text) {
  return std::to_chars(text, text + kFormattedValueMax, value, std::chars_format::general, 9).ptr;
}

// Powers of ten as long doubles, from 10^kLowestPower to 10^kHighestPower:
// enough to bring every finite nonzero double to nine digits before the point.
constexpr int kLowestPower = -330;
constexpr int kHighestPower = 340;
struct PowersOfTen {
  long double power[kHighestPower - kLowestPower + 1];
};
constexpr PowersOfTen makePowersOfTen() {
  PowersOfTen table{};
  long double up = 1.0L;
  for (int k = 0; k <= kHighestPower; ++k, up *= 10.0L) table.power[k - kLowestPower] = up;
  long double down = 1.0L;
  for (int k = 0; k >= kLowestPower; --k, down /= 10.0L) table.power[k - kLowestPower] = down;
  return table;
}
constexpr PowersOfTen kPowersOfTen = makePowersOfTen();

// Writes `count` digits of `digits` (most significant first) from `text` on.
void writeDigits(std::uint64_t digits, int count, char* text) {
  for (int i = count - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
}

}  // namespace

char* formatValue(double value, char* text) {
  // The nine digits come from value times a power of ten in long double,
  // whose 64-bit mantissa keeps that product within 1e-8 of the exact one
  // (the powers beyond 10^27 carry a rounding error of their own, a few
  // hundred units of 2^-64 at most). A product that lies that close to a
  // rounding boundary, and every value that is no finite nonzero number, goes
  // to to_chars; every other product rounds as the exact one does, and the
  // digits are laid out as "%.9g" lays them out, at a third of the cost.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (std::numeric_limits<long double>::digits < 64 || biased == 0x7ff || value == 0.0) {
    return formatExactly(value, text);
  }
  // The decimal exponent: floor(log10(2^binary)) is it or one less.
  const int binary = (biased == 0) ? std::ilogb(value) : biased - 1023;
  int exponent = (binary * 78913) >> 18;  // 78913 / 2^18 = log10(2) to 6e-9
  const long double magnitude = std::fabs(static_cast<long double>(value));
  long double scaled = magnitude * kPowersOfTen.power[8 - exponent - kLowestPower];
  if (scaled >= 1e9L) {
    ++exponent;
    scaled = magnitude * kPowersOfTen.power[8 - exponent - kLowestPower];
  }
  // The whole part without converting a long double to an integer: that
  // conversion switches the x87 rounding mode and back (fldcw) around a store
  // the next load waits for, which made this function two to three times
  // slower in some callers than in others. Adding and taking away 2^63 rounds
  // to the nearest whole number exactly (the mantissa has 64 bits and
  // scaled < 1e10); one less where that rounded up. It is below 2^53, so the
  // double in between holds it exactly.
  long double wholePart = (scaled + 0x1p63L) - 0x1p63L;
  if (wholePart > scaled) wholePart -= 1.0L;
  const std::uint64_t whole = static_cast<std::uint64_t>(static_cast<double>(wholePart));
  const long double fraction = scaled - wholePart;
  if (fraction > 0.499999L && fraction < 0.500001L) return formatExactly(value, text);
  std::uint64_t digits = whole + (fraction > 0.5L ? 1 : 0);
  if (digits == 1000000000u) {  // 9.999999995 carries into 10
    digits = 100000000u;
    ++exponent;
  }
  if (digits < 100000000u || digits > 999999999u) return formatExactly(value, text);

  char d[9];
  writeDigits(digits, 9, d);
  int last = 8;  // the last digit that is not a trailing zero
  while (last > 0 && d[last] == '0') --last;

  char* out = text;
  if (bits >> 63) *out++ = '-';
  if (exponent < -4 || exponent >= 9) {
    // d.dddddddde+XX
    *out++ = d[0];
    if (last > 0) {
      *out++ = '.';
      std::memcpy(out, d + 1, static_cast<size_t>(last));
      out += last;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int shown = exponent < 0 ? -exponent : exponent;
    const int width = shown >= 100 ? 3 : 2;
    writeDigits(static_cast<std::uint64_t>(shown), width, out);
    return out + width;
  }
  if (exponent >= 0) {
    // ddd.dddddd
    std::memcpy(out, d, static_cast<size_t>(exponent + 1));
    out += exponent + 1;
    if (last > exponent) {
      *out++ = '.';
      std::memcpy(out, d + exponent + 1, static_cast<size_t>(last - exponent));
      out += last - exponent;
    }
    return out;
  }
  // 0.000ddddddddd
  *out++ = '0';
  *out++ = '.';
  for (int i = -1; i > exponent; --i) *out++ = '0';
  std::memcpy(out, d, static_cast<size_t>(last + 1));
  return out + last + 1;
}
