/*
 * Counts heap allocations through sanitizer hooks registered once, at the first watchingHeap call;
 * the allocation hook updates two plain globals that the accessors read, and releases are not
 * counted.
 */
#include "support/HeapWatch.h"

// The sanitizers' hooks; absent (null) in a build without them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

namespace {

size_t allocations = 0;
size_t largest = 0;

void seeAllocation(const volatile void*, size_t size) {
  ++allocations;
  if (size > largest) largest = size;
}

void ignoreRelease(const volatile void*) {}

}  // namespace

bool watchingHeap() {
  // The weak symbol is null in a build without sanitizers; a zero return from installing also
  // leaves this false, and the static keeps later calls from installing again.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(seeAllocation, ignoreRelease) != 0;
  return installed;
}

size_t heapAllocations() { return allocations; }

size_t largestHeapAllocation() { return largest; }

void resetLargestHeapAllocation() { largest = 0; }
