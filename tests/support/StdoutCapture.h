// Captures everything written to standard output (file descriptor 1) while it
// is alive: printf, std::cout and child processes alike. Messages are most of
// this system's observable behaviour, so tests compare them byte for byte.
//
//   StdoutCapture capture;
//   someCallThatPrints();
//   EXPECT_EQ(capture.text(), "[Error]: ...\n");
//
// text() flushes and returns what was written so far; the capture ends when the
// object is destroyed (or at release(), which returns the final text).
#pragma once

#include <string>

class StdoutCapture {
public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written since the capture began.
  std::string text();
  // Stops capturing and returns everything written.
  std::string release();

private:
  int savedFd_ = -1;
  int fileFd_ = -1;
  bool active_ = false;
};
