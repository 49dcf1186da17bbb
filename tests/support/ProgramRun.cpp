/*
 * Forks a child that executes a program with its standard output and standard error on one pipe;
 * runProgram reads that pipe to end of file, then reaps the child and records its exit status.
 */
#include "support/ProgramRun.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int startProgram(const std::string& program, const std::vector<std::string>& args,
                 int* outputFd) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    // Both streams go to the same pipe, so their output interleaves in the order it was written.
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; runProgram then reports status 127.
    _exit(127);
  }
  // The parent closes its write end so that read returns end of file once the child has exited;
  // left open, the read loop would wait forever.
  close(pipeFds[1]);
  *outputFd = pipeFds[0];
  return pid;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramResult result;
  int outputFd = -1;
  pid_t pid = startProgram(program, args, &outputFd);
  if (pid < 0) return result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(outputFd, buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<size_t>(got));
  close(outputFd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1 rather than a status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProgramResult runLayoutrunner(const std::vector<std::string>& args) {
  return runProgram(LR_LAYOUTRUNNER, args);
}
