// Reading text files line by line: what a line is, the limit that keeps an
// endless line (a pipe fed from /dev/zero) from filling the memory, and the
// devices that are not read at all.
#include "kernel/kOSLineReader.h"

#include "support/PipedCommand.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using LineReader = TempDirTest;

// Every line of a file, and whether the reading failed.
struct Reading {
  std::vector<std::string> lines;
  bool failed = false;
};

Reading readAll(const std::string& path, size_t limit = kOSLineReader::kMaxLineLength) {
  Reading reading;
  kOSLineReader reader(path, limit);
  EXPECT_TRUE(reader.isOpen()) << path;
  std::string line;
  while (reader.next(line)) reading.lines.push_back(line);
  EXPECT_FALSE(reader.next(line));  // and stays at the end
  reading.failed = reader.failed();
  return reading;
}

TEST_F(LineReader, SplitsAtLineFeedsOnly) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string longLine(200 * 1024, 'x');  // across several reads of the file
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"last line without line feed", "a\nb", {"a", "b"}},
      {"last line with line feed", "a\nb\n", {"a", "b"}},
      {"empty lines are lines", "\n\na\n", {"", "", "a"}},
      {"carriage return stays", "a\r\nb\r\n", {"a\r", "b\r"}},
      {"zero bytes stay", std::string("a\0b\n\0", 5), {std::string("a\0b", 3), std::string(1, '\0')}},
      {"long line", "1\n" + longLine + "\n2", {"1", longLine, "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("lines.txt", c.content);
    const Reading reading = readAll("lines.txt");
    EXPECT_EQ(reading.lines, c.lines);
    EXPECT_FALSE(reading.failed);
  }
}

TEST_F(LineReader, LineBeyondTheLimitEndsTheReadingAsAFailure) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;  // read before the reading ends
    bool failed;
  };
  // Limit 4: a line of four bytes is read, one of five is not.
  const std::vector<Case> cases = {
      {"abcd\nefgh", {"abcd", "efgh"}, false},
      {"abcde\nok\n", {}, true},
      {"ab\nabcde", {"ab"}, true},
      {"ab\nabcdefghij\nok\n", {"ab"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile("lines.txt", c.content);
    const Reading reading = readAll("lines.txt", 4);
    EXPECT_EQ(reading.lines, c.lines);
    EXPECT_EQ(reading.failed, c.failed);
  }
  // The real limit on a line longer than it, through a pipe as endless
  // output would come.
  PipedCommand zeros("head -c 100000000 /dev/zero");
  const Reading endless = readAll(zeros.path());
  EXPECT_TRUE(endless.lines.empty());
  EXPECT_TRUE(endless.failed);
}

// The longest line of a text, line feeds not counted.
size_t longestLine(const std::string& text) {
  size_t longest = 0, start = 0;
  for (;;) {
    const size_t feed = text.find('\n', start);
    const size_t stop = feed == std::string::npos ? text.size() : feed;
    longest = std::max(longest, stop - start);
    if (feed == std::string::npos) return longest;
    start = feed + 1;
  }
}

TEST_F(LineReader, BlocksOfWholeLinesGiveWhatTheLinesGive) {
  // After the first line, the blocks of nextLines give together what next()
  // would still give, line feeds kept, and stop where next() would fail.
  // Every read size, down to a byte at a time, puts lines across the seams
  // between reads; a block holds whole lines only (the file's last one may
  // lack its line feed) and never more than a read or, for a longer line,
  // twice that line: the file is never held whole.
  struct Case {
    const char* what;
    std::string content;
    size_t limit;
    std::string rest;
    bool failed;
  };
  const std::string longLine(200 * 1024, 'x');  // across several reads of the file
  std::string manyLines;
  for (int i = 0; i < 2000; ++i) manyLines += std::to_string(i) + " 0.5\r\n" + (i % 7 ? "" : "\n");
  const size_t noLimit = kOSLineReader::kMaxLineLength;
  const std::vector<Case> cases = {
      {"nothing after the first line", "head", 4, "", false},
      {"lines after it", "head\na\n\nb", 4, "a\n\nb", false},
      {"empty lines only", "head\n\n\n", 4, "\n\n", false},
      {"carriage returns and zero bytes", std::string("h\r\na\r\n\0b\n", 9), 4,
       std::string("a\r\n\0b\n", 6), false},
      {"lines at the limit, the last without its line feed", "head\nabcd\n\nefgh", 4,
       "abcd\n\nefgh", false},
      {"a line beyond the limit", "head\nab\nabcde\nok\n", 4, "ab\n", true},
      {"the last line beyond the limit", "head\nab\nabcde", 4, "ab\n", true},
      {"many short lines, carriage returns, empty lines", "t x\r\n" + manyLines + "1 2", noLimit,
       manyLines + "1 2", false},
      {"long lines across reads", "h\n" + longLine + "\n" + longLine, noLimit,
       longLine + "\n" + longLine, false},
      {"a long line beyond a limit across reads", "h\nab\n" + longLine + "\nok", 150 * 1024,
       "ab\n", true},
  };
  for (const Case& c : cases) {
    writeFile("lines.txt", c.content);
    const size_t longest = longestLine(c.content);
    for (const size_t readSize : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(8),
                                  size_t(1000), kOSLineReader::kReadSize}) {
      SCOPED_TRACE(std::string(c.what) + ", read size " + std::to_string(readSize));
      kOSLineReader reader("lines.txt", c.limit, readSize);
      std::string first, rest;
      ASSERT_TRUE(reader.next(first));
      char* begin = nullptr;
      char* end = nullptr;
      bool lastLineGiven = false;  // a block ended without a line feed
      while (reader.nextLines(begin, end)) {
        ASSERT_LT(begin, end);
        EXPECT_FALSE(lastLineGiven) << "a block after the last line";
        EXPECT_LE(size_t(end - begin), std::max(readSize, 2 * (longest + 1)));
        lastLineGiven = end[-1] != '\n';
        // The byte after the block is the caller's, as a zero after a last line without its feed.
        const char kept = *end;
        *end = '\0';
        *end = kept;
        rest.append(begin, end);
      }
      EXPECT_TRUE(rest == c.rest) << rest.size() << " bytes instead of " << c.rest.size();
      EXPECT_EQ(reader.failed(), c.failed);
      EXPECT_FALSE(reader.nextLines(begin, end));
      EXPECT_FALSE(reader.next(first));
    }
  }
  // An endless line after the first fails without filling the memory.
  PipedCommand zeros("head -c 4000000 /dev/zero");
  kOSLineReader endless(zeros.path(), 1 << 20);
  char* begin = nullptr;
  char* end = nullptr;
  EXPECT_FALSE(endless.nextLines(begin, end));
  EXPECT_TRUE(endless.failed());
}

// A device may never end, and /dev/urandom has line feeds enough to pass
// any line limit: every device is refused before it is opened, with one
// line. A pipe (a FIFO) is read like a file.
TEST_F(LineReader, DevicesAreRefusedAndPipesRead) {
  for (const char* device : {"/dev/urandom", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    StdoutCapture capture;
    kOSLineReader reader(device);
    EXPECT_EQ(capture.release(),
              "[Error]: \"" + std::string(device) + "\" is a device, not a file, and is not read.\n");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.refused());
    std::string line;
    EXPECT_FALSE(reader.next(line));
    EXPECT_FALSE(reader.failed());
  }
  // A symbolic link to a device is the device.
  ASSERT_EQ(symlink("/dev/urandom", "random.txt"), 0);
  {
    StdoutCapture capture;
    EXPECT_TRUE(kOSLineReader::refusesDevice("random.txt"));
    EXPECT_EQ(capture.release(), "[Error]: \"random.txt\" is a device, not a file, and is not read.\n");
  }

  PipedCommand piped("printf 'a\\nb'");
  StdoutCapture capture;
  EXPECT_FALSE(kOSLineReader::refusesDevice(piped.path()));
  const Reading reading = readAll(piped.path());
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(reading.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(reading.failed);
}

TEST_F(LineReader, FolderOrMissingFileIsNotOpen) {
  writeFile("folder/inside.txt", "x\n");
  for (const char* path : {"folder", "missing.txt"}) {
    StdoutCapture capture;
    kOSLineReader reader(path);
    EXPECT_EQ(capture.release(), "") << path;
    EXPECT_FALSE(reader.isOpen()) << path;
    EXPECT_FALSE(reader.refused()) << path;
    std::string line;
    EXPECT_FALSE(reader.next(line));
  }
}

}  // namespace
