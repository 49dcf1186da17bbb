// Silences standard output (the progress of the runs a benchmark times)
// while alive: file descriptor 1 goes to /dev/null and comes back after.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class Quiet {
public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

private:
  int saved_;
};
