// Helpers of the calibration tests: a frozen clock for byte-exact progress
// records and repeatable swarms, and a reader of the progress file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/kOSCalibrationProgress.h"

// Freezes the calibration clock and sets the local time zone to UTC while
// alive, so time stamps read the same on every machine.
class FrozenClock {
public:
  explicit FrozenClock(std::time_t when) {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    kOSCalibrationProgress::freezeClock(when);
  }
  ~FrozenClock() {
    kOSCalibrationProgress::unfreezeClock();
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  FrozenClock(const FrozenClock&) = delete;
  FrozenClock& operator=(const FrozenClock&) = delete;

  // 1700000000 s after the epoch, as ctime writes it in UTC.
  static constexpr std::time_t kWhen = 1700000000;
  static constexpr const char* kWhenText = "Tue Nov 14 22:13:20 2023";

private:
  bool hadTz_ = false;
  std::string savedTz_;
};

// One value in a printf format, as the calibration prints and records it.
inline std::string format(const char* pattern, double value) {
  char text[400];  // "%lf" of the largest double has 316 characters
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The lines of a printed text, without their line feeds.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// One record of the progress file, parsed back.
struct ProgressRecord {
  std::string creator;
  int iteration = -1;
  std::vector<std::pair<std::string, double>> values;
  double eval = 0.0;
};

// The records of "_calibration_progress.tmp" in the working directory, in file
// order (empty when the file is missing).
inline std::vector<ProgressRecord> readProgressRecords() {
  std::vector<ProgressRecord> records;
  std::ifstream in(kOSCalibrationProgress::fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "#BEGIN RECORD") {
      records.emplace_back();
    } else if (records.empty()) {
      continue;
    } else if (line.rfind("#creator=", 0) == 0) {
      records.back().creator = line.substr(9);
    } else if (line.rfind("#iteration=", 0) == 0) {
      records.back().iteration = std::atoi(line.c_str() + 11);
    } else if (line.rfind("#eval=[", 0) == 0) {
      records.back().eval = std::strtod(line.c_str() + 7, nullptr);
    } else if (!line.empty() && line[0] == '\t') {
      const size_t colon = line.rfind(": ");
      records.back().values.emplace_back(line.substr(1, colon - 1),
                                         std::strtod(line.c_str() + colon + 2, nullptr));
    }
  }
  return records;
}
