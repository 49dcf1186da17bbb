// The output of a shell command as a file to read: a pipe, named by its path
// /dev/fd/N, as a process substitution <(command) or a piped /dev/stdin gives
// it to a reader. A pipe is a FIFO, no device, so the readers read it as
// they read a regular file; fed from /dev/zero it is an endless input that
// only the line limit stops.
//
//   PipedCommand zeros("head -c 100000000 /dev/zero");
//   kOSLineReader reader(zeros.path());
//
// The command's output must end by itself; the object closes the pipe and
// waits for the command when it goes.
#pragma once

#include <cstdio>
#include <string>

class PipedCommand {
public:
  explicit PipedCommand(const std::string& command);
  ~PipedCommand();
  PipedCommand(const PipedCommand&) = delete;
  PipedCommand& operator=(const PipedCommand&) = delete;

  // "/dev/fd/N" for the reading end of the pipe.
  const std::string& path() const { return path_; }

private:
  std::FILE* stream_ = nullptr;
  std::string path_;
};
