// Checks the test harness itself: output capture and temporary directories.
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>

// The printf and std::cout writes interleave, and the expected text shows that both reach the
// capture in write order, with no separators added.
TEST(StdoutCapture, CollectsPrintfAndStreamOutputInOrder) {
  StdoutCapture capture;
  std::printf("[Error]: one\n");
  std::cout << "two" << std::flush;
  std::printf(" three");
  EXPECT_EQ(capture.release(), "[Error]: one\ntwo three");
}

TEST(StdoutCapture, TextCanBeReadWhileCapturing) {
  StdoutCapture capture;
  std::printf("a");
  // text() gives what has been captured so far and capturing continues, so release() still returns
  // "ab".
  EXPECT_EQ(capture.text(), "a");
  std::printf("b");
  EXPECT_EQ(capture.release(), "ab");
}

using TempDirFixture = TempDirTest;

TEST_F(TempDirFixture, WritesAndReadsFilesInItsOwnDirectory) {
  writeFile("sub/x.txt", "hello\n");
  EXPECT_TRUE(fileExists("sub/x.txt"));
  EXPECT_EQ(readFile("sub/x.txt"), "hello\n");
  // A missing file reads as an empty string.
  EXPECT_EQ(readFile("missing.txt"), "");
}
