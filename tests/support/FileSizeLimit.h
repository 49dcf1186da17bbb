// Makes every regular file of this process (and of the programs it starts)
// stop growing at a given size while it is alive, the way a full disk stops
// it: writes beyond the size fail (EFBIG) instead of raising SIGXFSZ, which is
// ignored meanwhile. Output writers are tested against it: what they report,
// and what they leave behind, when the disk fills up halfway.
//
//   {
//     FileSizeLimit full(4096);
//     writer.commit();  // fails
//   }
//
// Pipes, terminals and devices are not limited. Keep the scope short: the
// test's own files (a stdout capture) are limited too.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  struct rlimit saved_;
  struct sigaction savedAction_;
};
