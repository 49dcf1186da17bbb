// Reads a text file line by line, for every input that is read in lines: the
// data table, parameter files and the tables that scripts give back.
//
// A line is every byte up to a line feed (dropped) or the end of the file; a
// carriage return before the line feed stays part of the line, and so do
// zero bytes. A line longer than the limit (64 MiB unless a test sets
// another) ends the reading as a failure: no real table or parameter file
// comes near it, and a path to an endless device such as /dev/zero must fail
// fast instead of filling the memory.
//
//   kOSLineReader reader(path);
//   if (!reader.isOpen()) { report; return; }
//   std::string line;
//   while (reader.next(line)) { ... }
//   if (reader.failed()) { report; }
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class kOSLineReader {
public:
  static const size_t kMaxLineLength = size_t(64) << 20;

  // Opens the file for reading. A directory counts as not open: it opens on
  // some systems but has no lines.
  explicit kOSLineReader(const std::string& path, size_t maxLineLength = kMaxLineLength);
  ~kOSLineReader();
  kOSLineReader(const kOSLineReader&) = delete;
  kOSLineReader& operator=(const kOSLineReader&) = delete;

  bool isOpen() const;
  // The next line, without its line feed. False at the end of the file and
  // once reading has failed; every later call is false too.
  bool next(std::string& line);
  // True when the reading stopped short of the end of the file: a read error
  // or a line longer than the limit.
  bool failed() const;
  // Everything next() would still give, in one piece: the remaining lines,
  // each with its line feed (the last one as the file ends it). It stops
  // where next() would fail, before the line that is too long or was cut by
  // a read error, and failed() then says so. For readers that take a whole
  // file apart in one pass.
  void readRest(std::string& rest);

private:
  // Refills the buffer; false at the end of the file or on an error.
  bool refill();

  std::FILE* file_ = nullptr;
  size_t maxLineLength_;
  std::vector<char> buffer_;
  size_t position_ = 0;  // next unread byte of the buffer
  size_t end_ = 0;       // bytes held by the buffer
  bool failed_ = false;
  bool finished_ = false;
};
