// Runs the real layoutrunner binary (or any program) in the current working
// directory and collects its standard output and exit status. Leak detection
// is switched off in the child: the layout lives until the process ends.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;     // exit status, or -1 when the program did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// Starts a program by path with the given arguments in the current working
// directory, its standard output and standard error going to a pipe whose
// reading end is stored in *outputFd. Returns the child's process id, or -1
// when it could not be started. The caller reads the pipe, closes it and
// reaps the child.
int startProgram(const std::string& program, const std::vector<std::string>& args,
                 int* outputFd);

// Runs layoutrunner with the given arguments.
ProgramResult runLayoutrunner(const std::vector<std::string>& args);
// Runs any program by path with the given arguments.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args);
