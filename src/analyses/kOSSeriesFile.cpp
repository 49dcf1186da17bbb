#include "analyses/kOSSeriesFile.h"

#include <cfloat>
#include <charconv>
#include <cmath>

kOSSeriesFile::kOSSeriesFile() : file(nullptr), failed(false) {}

kOSSeriesFile::~kOSSeriesFile() { close(); }

bool kOSSeriesFile::open(const std::string& target) {
  close();
  file = std::fopen(target.c_str(), "w");
  if (file == nullptr) return false;
  path = target;
  failed = false;
  return true;
}

double kOSSeriesFile::toSinglePrecision(double value) {
  // FLT_MAX plus half its last place: from there on the nearest float is
  // infinity (the tie goes to infinity, FLT_MAX's last digit being odd).
  static const double kOverflow = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (std::fabs(value) <= FLT_MAX || !std::isfinite(value)) {
    return static_cast<double>(static_cast<float>(value));
  }
  if (std::fabs(value) < kOverflow) return std::copysign(static_cast<double>(FLT_MAX), value);
  return std::copysign(HUGE_VAL, value);
}

void kOSSeriesFile::appendLine(const std::vector<double>& values) {
  if (file == nullptr || failed) return;
  line.clear();
  // The text of "%f" (six decimals, "inf", "nan"), made by to_chars: a line
  // holds a value per data row, and snprintf would take most of the time
  // of a series run on a long table.
  char text[64];  // "%f" of the largest float has 47 characters
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += '\t';
    const std::to_chars_result end = std::to_chars(
        text, text + sizeof text, toSinglePrecision(values[i]), std::chars_format::fixed, 6);
    line.append(text, end.ptr);
  }
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) reportFailure();
}

bool kOSSeriesFile::close() {
  if (file == nullptr) return !failed;
  // fclose writes what the stream still holds; a full disk shows here.
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !flushed) {
    if (!failed) reportFailure();
  }
  file = nullptr;
  return !failed;
}

void kOSSeriesFile::reportFailure() {
  failed = true;
  std::printf("[Error]: Failed to write \"%s\".\n", path.c_str());
}
