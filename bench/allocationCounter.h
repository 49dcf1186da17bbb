// Counts the heap allocations of a benchmark program: malloc, calloc and
// realloc are wrapped, and operator new and Eigen's matrices both end there.
// Include it in exactly one source file of a program (every bench/*.cpp is a
// program of its own); read the count with heapAllocations().
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
size_t allocationCount = 0;
inline size_t heapAllocations() { return allocationCount; }
}  // namespace

extern "C" void* malloc(size_t size) {
  ++allocationCount;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  ++allocationCount;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  ++allocationCount;
  return __libc_realloc(block, size);
}
