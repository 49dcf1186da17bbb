// Heap allocations seen through the sanitizers' allocation hooks, under which
// the tests run: how many there were, and the largest single one. Tests show
// with them that a hot path allocates nothing, or that a reader never holds a
// whole file. In a build without the sanitizers nothing is seen:
// watchingHeap() is false, and the tests skip those checks with a message.
//
//   if (!watchingHeap()) GTEST_SKIP() << "...";
//   const size_t before = heapAllocations();
//   resetLargestHeapAllocation();
//   work();
//   EXPECT_EQ(heapAllocations() - before, 0u);
//   EXPECT_LT(largestHeapAllocation(), bytes);
#pragma once

#include <cstddef>

// Installs the hooks at the first call; true when they are in place.
bool watchingHeap();
// Allocations since the hooks were installed.
size_t heapAllocations();
// The size of the largest allocation since the last reset (or installation).
size_t largestHeapAllocation();
void resetLargestHeapAllocation();
