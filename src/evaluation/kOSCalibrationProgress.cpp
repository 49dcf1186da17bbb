/*
 * Appends calibration progress records to the progress file, one text block per call, and supplies
 * the clock for their time stamps. State lives in static flags: a Pause sets paused, which append
 * checks before opening anything, and freezeClock/unfreezeClock switch now() between a fixed time
 * and time(nullptr), so records and anything else reading now() repeat exactly under test.
 */
#include "evaluation/kOSCalibrationProgress.h"

#include <cstdio>

const char* const kOSCalibrationProgress::fileName = "_calibration_progress.tmp";
bool kOSCalibrationProgress::paused = false;
bool kOSCalibrationProgress::frozen = false;
std::time_t kOSCalibrationProgress::frozenTime = 0;

void kOSCalibrationProgress::append(const char* creator, int iteration,
                                    const std::vector<std::string>& names, const double* values,
                                    int count, double score) {
  if (paused) return;
  std::FILE* file = std::fopen(fileName, "a");
  if (!file) return;
  std::time_t stamp = now();
  const char* timeText = std::ctime(&stamp);
  // ctime gives null for a time it cannot express; keep the record's shape.
  if (!timeText) timeText = "?\n";
  std::fprintf(file, "#BEGIN RECORD\n#time=%s\n#creator=%s\n#iteration=%d\n", timeText, creator,
               iteration);
  for (int i = 0; i < count; ++i) {
    const char* name = i < static_cast<int>(names.size()) ? names[i].c_str() : "";
    // values must hold at least count entries; %g prints 0.5 as 0.5 and 1e-7 as 1e-07.
    std::fprintf(file, "\t%s: %g\n", name, values[i]);
  }
  std::fprintf(file, "#eval=[%g]\n#END RECORD\n", score);
  std::fclose(file);
}

std::time_t kOSCalibrationProgress::now() { return frozen ? frozenTime : std::time(nullptr); }

void kOSCalibrationProgress::freezeClock(std::time_t when) {
  frozen = true;
  frozenTime = when;
}

void kOSCalibrationProgress::unfreezeClock() { frozen = false; }
