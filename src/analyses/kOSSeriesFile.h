// One series file of DO_SERIES and DO_PRED_SERIES: "series_<name>.txt", no
// header, one line per successfully evaluated sample row holding the values
// of one sample series of the error models. The n-th lines of all series
// files of a run belong to the same sample row.
//
// The file grows while the run goes on, so it is written in place (the
// complete-or-old writer of whole-file outputs does not fit). A failed write
// or close prints "[Error]: Failed to write \"<path>\".\n" once; the lines
// after it are dropped, the run goes on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class kOSSeriesFile {
public:
  kOSSeriesFile();
  // Closes the file when it is open (a failure is reported).
  ~kOSSeriesFile();
  kOSSeriesFile(const kOSSeriesFile&) = delete;
  kOSSeriesFile& operator=(const kOSSeriesFile&) = delete;

  // Creates the file, or empties it when it exists. False when it cannot be
  // opened for writing (nothing printed).
  bool open(const std::string& path);
  bool isOpen() const { return file != nullptr; }
  // The open stream, null when the file is not open: the corrupt-series
  // report shows it.
  std::FILE* handle() const { return file; }

  // Appends one line: every value rounded to single precision, "%f", the
  // values separated by tabs, then a line feed.
  void appendLine(const std::vector<double>& values);
  // Closes the file and reports a failed write or close. Nothing when the
  // file is not open. True when every line of the file (the one closed
  // last) was written.
  bool close();

  // The value as the nearest float, as a double. Beyond the float range the
  // nearest float is the largest one or infinity (a plain conversion of such
  // a double is undefined).
  static double toSinglePrecision(double value);

private:
  void reportFailure();

  std::FILE* file;
  std::string path;
  std::string line;  // reused, so that writing a line allocates nothing
  bool failed;
};
