#ifndef KERNEL_PHYSICALMEMORY_H
#define KERNEL_PHYSICALMEMORY_H

// The machine's physical memory in bytes; HUGE_VAL when it cannot be told.
// Analyses that would hold more than this at once refuse before they
// allocate: with overcommit such a request is granted and the process is
// killed only once it fills the memory.
double physicalMemory();

#endif
