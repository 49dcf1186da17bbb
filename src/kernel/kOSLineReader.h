// Reads a text file line by line, for every input that is read in lines: the
// data table, parameter files and the tables that scripts give back.
//
// A line is every byte up to a line feed (dropped) or the end of the file; a
// carriage return before the line feed stays part of the line, and so do
// zero bytes. A line longer than the limit (64 MiB unless a test sets
// another) ends the reading as a failure: no real table or parameter file
// comes near it, and an endless input (a pipe fed from /dev/zero) must fail
// fast instead of filling the memory. A character or block device (a
// terminal, /dev/urandom, a disk) is not opened at all: such a file may never
// end, and a line limit does not stop one that has line feeds. The refusal
// is reported here (refusesDevice); the caller adds no message of its own.
//
//   kOSLineReader reader(path);
//   if (!reader.isOpen()) { if (!reader.refused()) report; return; }
//   std::string line;
//   while (reader.next(line)) { ... }
//   if (reader.failed()) { report; }
//
// Readers that take a file apart in one pass ask for blocks of whole lines
// instead (nextLines): the reader then holds about kReadSize bytes, or one
// line when a line is longer, never the whole file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class kOSLineReader {
public:
  static const size_t kMaxLineLength = size_t(64) << 20;
  // Bytes read from the file at a time.
  static const size_t kReadSize = size_t(64) << 10;

  // Opens the file for reading. A directory counts as not open: it opens on
  // some systems but has no lines. A device counts as not open too, after
  // refusesDevice's message. Tests set a smaller limit or read size.
  explicit kOSLineReader(const std::string& path, size_t maxLineLength = kMaxLineLength,
                         size_t readSize = kReadSize);
  ~kOSLineReader();
  kOSLineReader(const kOSLineReader&) = delete;
  kOSLineReader& operator=(const kOSLineReader&) = delete;

  // The open check of every input file, whichever reader reads it: true,
  // after "[Error]: \"<path>\" is a device, not a file, and is not read.",
  // when the path names a character or block device (symbolic links
  // followed), so that a terminal as /dev/stdin or /dev/urandom cannot hold
  // a command (and the server) for ever. A FIFO, as a piped /dev/stdin or a
  // process substitution gives it, and a regular file pass; so does a path
  // that cannot be examined, which the reader then fails to open.
  static bool refusesDevice(const std::string& path);

  bool isOpen() const;
  // True when the file was not opened because it is a device; the refusal
  // has been reported.
  bool refused() const { return refused_; }
  // The next line, without its line feed. False at the end of the file and
  // once reading has failed; every later call is false too.
  bool next(std::string& line);
  // True when the reading stopped short of the end of the file: a read error
  // or a line longer than the limit.
  bool failed() const;
  // The next lines in one block of the reader's memory, [begin, end): whole
  // lines, each with its line feed (the file's last line as the file ends
  // it), as many as the bytes read so far complete. The blocks together are
  // what next() would still give, and they stop where next() would fail,
  // before the line that is too long or was cut by a read error; failed()
  // then says so. The caller may change the block's bytes, and the one byte
  // after it, until the next call. False when no line is left.
  bool nextLines(char*& begin, char*& end);

private:
  // Refills the empty buffer; false at the end of the file or on an error.
  bool refill();
  // Allocates the buffer at its first use (refill and nextLines share it).
  void allocate();

  std::FILE* file_ = nullptr;
  size_t maxLineLength_;
  // Bytes the buffer holds at most: the read size, never more than one byte
  // beyond the limit, so that every whole line in it keeps to the limit. It
  // grows (up to that byte) only for a line longer than itself.
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;  // capacity_ bytes and one spare after them
  size_t position_ = 0;             // next unread byte of the buffer
  size_t end_ = 0;                  // bytes held by the buffer
  bool failed_ = false;
  bool finished_ = false;
  bool refused_ = false;
};
