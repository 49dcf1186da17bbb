/*
 * Bytes of physical memory, from sysconf's page count times its page size.
 */
#include "kernel/physicalMemory.h"

#include <unistd.h>

#include <cmath>

double physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure; HUGE_VAL then lets every size check pass.
  if (pages <= 0 || pageSize <= 0) return HUGE_VAL;
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}
