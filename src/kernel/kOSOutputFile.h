// A whole-file output that replaces its target only once it is complete.
//
// Result tables, parameter files, the layout graph and the reports of the
// analyses are written through it. The text goes to a temporary file in the
// target's own directory; commit() flushes it to the disk, closes it and
// renames it over the target in one step. Whoever looks at the target (a
// reader, the next run, the modeller after a killed run or a full disk)
// finds either the old file or the new complete one, never a part.
//
//   kOSOutputFile out(path);
//   if (!out.open()) { print the caller's cannot-open line; return; }
//   fprintf(out.stream(), ...);
//   if (!out.commit()) print the caller's write-failure line;
//
// - A target that is a symbolic link is followed: the file it points to is
//   replaced (or created, for a link to nothing yet) and the link stays.
// - An existing target keeps its permission bits; a new one gets those that
//   creating it directly would give (0666 less the umask).
// - An existing target that the user may not write is not replaced.
// - A device, pipe or socket (/dev/null, /dev/full, a FIFO), and a file the
//   process has open (/dev/stdout, /dev/fd/N), cannot be replaced by a new
//   file: they are opened and written directly, every write still checked at
//   commit().
// - Not committed (an early return, a failed write): the destructor removes
//   the temporary file and the target stays as it was.
//
// Files that grow while a command runs (progress records, series files,
// sample files) are appended to and do not use this.
#pragma once

#include <cstdio>
#include <string>

class kOSOutputFile {
public:
  explicit kOSOutputFile(const std::string& target);
  // Not committed: closes and removes the temporary file; the target stays
  // as it was.
  ~kOSOutputFile();
  kOSOutputFile(const kOSOutputFile&) = delete;
  kOSOutputFile& operator=(const kOSOutputFile&) = delete;

  // Creates the temporary file beside the target. False, with nothing
  // printed and nothing left behind, when it cannot (a missing or read-only
  // directory, a target that is a directory or may not be written).
  bool open();
  // The file to write to after a successful open(); null before.
  std::FILE* stream() const;
  // Flushes the file to the disk, closes it and renames it over the target,
  // checking every step. False on any failure: the temporary file is
  // removed and the target stays as it was. Call once, after open().
  bool commit();

private:
  // Closes the stream and removes the temporary file, if any.
  void discard();

  std::string target_;
  std::string destination_;  // the target with its symbolic links followed
  std::string temporary_;    // empty when the destination is written directly
  std::FILE* stream_ = nullptr;
};
