/*
 * Points file descriptor 1 at an unlinked temporary file, keeping a duplicate of the old
 * descriptor; text rereads the file from offset zero, and release puts the old descriptor back
 * only once.
 */
#include "support/StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
  // Flushing first keeps output buffered before the capture from landing in the file.
  std::cout.flush();
  std::fflush(stdout);
  char name[] = "/tmp/lr_stdout_XXXXXX";
  fileFd_ = mkstemp(name);
  if (fileFd_ < 0) {
    std::perror("StdoutCapture: mkstemp");
    std::abort();
  }
  // Unlinked at once, the file is reachable only through its descriptors and disappears when they
  // close.
  unlink(name);
  savedFd_ = dup(STDOUT_FILENO);
  dup2(fileFd_, STDOUT_FILENO);
  active_ = true;
}

StdoutCapture::~StdoutCapture() {
  release();
  if (fileFd_ >= 0) close(fileFd_);
}

std::string StdoutCapture::text() {
  std::cout.flush();
  std::fflush(stdout);
  std::string out;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    // pread leaves the shared file offset alone, so later writes through descriptor 1 keep
    // appending.
    ssize_t got = pread(fileFd_, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return out;
}

std::string StdoutCapture::release() {
  std::string out = text();
  if (active_) {
    dup2(savedFd_, STDOUT_FILENO);
    close(savedFd_);
    savedFd_ = -1;
    active_ = false;
  }
  return out;
}
