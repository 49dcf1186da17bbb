// The progress record of a calibration: one block of text per recorded round,
// appended to "_calibration_progress.tmp" in the working directory, so a long
// calibration can be followed (and its best points recovered) while it runs.
//
//   #BEGIN RECORD
//   #time=Tue Nov 14 22:13:20 2023      (ctime text, with its own line feed)
//
//   #creator=simplex                    (or particleswarm)
//   #iteration=0
//   <tab>a: 0.5                         (one line per parameter, "%g")
//   #eval=[-13.8365]
//   #END RECORD
//
// The file is opened, appended to and closed for every record and never
// truncated, so records of every round, call and command accumulate. A file
// that cannot be opened loses the record silently: progress is a courtesy,
// never a reason to stop a calibration. While a Pause holds them back,
// records are not written at all (a file of that name that the layout reads
// must not grow by them).
//
// The clock behind the time stamps (and behind the particle swarm's seed) is
// time(0); tests freeze it to get byte-exact records and repeatable swarms.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class kOSCalibrationProgress {
public:
  // The name of the progress file.
  static const char* const fileName;

  // Appends one record: creator ("simplex" or "particleswarm"), the round
  // index, one line per value with the name of the same index (names beyond
  // the values are ignored; a value without a name is written with an empty
  // name) and the round's score.
  static void append(const char* creator, int iteration, const std::vector<std::string>& names,
                     const double* values, int count, double score);

  // While one made with `on` set lives, append writes nothing; the state
  // before it comes back when it goes.
  class Pause {
  public:
    explicit Pause(bool on) : saved(paused) {
      if (on) paused = true;
    }
    ~Pause() { paused = saved; }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

  private:
    bool saved;
  };

  // The current time in whole seconds: time(0), unless a test froze the clock.
  static std::time_t now();
  // Test seam: every later now() answers `when` until unfreezeClock().
  static void freezeClock(std::time_t when);
  static void unfreezeClock();

private:
  static bool paused;
  static bool frozen;
  static std::time_t frozenTime;
};
