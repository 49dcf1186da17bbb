/*
 * Compares the device and inode numbers that stat gives for both paths, so a relative spelling or
 * symbolic link matches its target.
 */
#include "data/sameFile.h"

#include <sys/stat.h>

bool sameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  struct stat one;
  struct stat other;
  if (::stat(first.c_str(), &one) != 0 || ::stat(second.c_str(), &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
