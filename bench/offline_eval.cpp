// Offline EVAL of the shipped example as an external program drives it: one
// start of layoutrunner per parameter set ("layoutrunner oecd_308_A.xml
// EVAL"), each loading the layout, writing the layout graph and scoring once.
// Prints EVAL starts per second, wall-clock (the graph's flush to the disk
// counts as waiting, not as CPU time), for two cases:
//   - graph unchanged: model_layout.dot is left from the start before, as in
//     every run of such a driver but the first;
//   - graph removed: the file is deleted before every start, so every start
//     writes it (through a temporary file, a flush to the disk and a rename).
// Batches of every program and case alternate, so that the load of other
// processes on the machine falls on all alike; the median batch counts.
//
// Usage, from the project root after scripts/build.sh release:
//   build/release/bench/offline_eval [layoutrunner ...]
// (default build/release/layoutrunner; the plug-ins of models/ and the files
// of examples/). Several programs, such as another build's, are compared on
// the same machine at the same time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const int kBatches = 7;
const int kStartsPerBatch = 30;

// Runs the program on the layout with EVAL in the working directory, its
// output to /dev/null; true when it exited with status 0.
bool evalOnce(const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string layout = "oecd_308_A.xml";
  std::string command = "EVAL";
  std::string name = program;
  char* argv[] = {&name[0], &layout[0], &command[0], nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts per second of one batch; 0 when a start failed.
double batch(const std::string& program, bool removeGraph) {
  double seconds = 0;
  for (int i = 0; i < kStartsPerBatch; ++i) {
    if (removeGraph) fs::remove("model_layout.dot");
    const auto start = std::chrono::steady_clock::now();
    if (!evalOnce(program)) return 0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return kStartsPerBatch / seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) programs.push_back(fs::absolute(argv[i]).string());
  if (programs.empty()) programs.push_back(fs::absolute("build/release/layoutrunner").string());
  const fs::path models = fs::absolute("models");
  const fs::path examples = fs::absolute("examples");
  char folder[] = "/tmp/lr_offline_eval_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("cannot create a temporary folder\n");
    return 1;
  }
  const fs::path previous = fs::current_path();
  std::error_code failure;
  for (const char* file : {"oecd_308_A.xml", "oecd_308_data.txt"})
    fs::copy_file(examples / file, fs::path(folder) / file, failure);
  if (!failure) fs::create_directory_symlink(models, fs::path(folder) / "models", failure);
  if (failure) {
    std::printf("cannot prepare %s: %s\n", folder, failure.message().c_str());
    fs::remove_all(folder);
    return 1;
  }
  fs::current_path(folder);

  int status = 0;
  for (const std::string& program : programs) {
    if (!evalOnce(program)) {
      std::printf("%s does not evaluate the example\n", program.c_str());
      status = 1;
    }
  }
  if (status == 0) {
    // Per program: the batches with the graph unchanged, then removed.
    std::vector<std::vector<double>> unchanged(programs.size());
    std::vector<std::vector<double>> removed(programs.size());
    for (int i = 0; i < kBatches; ++i) {
      for (size_t p = 0; p < programs.size(); ++p) {
        // The program's own graph, which the other programs may have written.
        evalOnce(programs[p]);
        unchanged[p].push_back(batch(programs[p], false));
        removed[p].push_back(batch(programs[p], true));
      }
    }
    std::printf("offline EVAL of oecd_308_A.xml, starts per second (median of %d batches of %d "
                "starts)\n",
                kBatches, kStartsPerBatch);
    std::printf("  %-16s %-16s program\n", "graph unchanged", "graph removed");
    for (size_t p = 0; p < programs.size(); ++p) {
      std::printf("  %-16.1f %-16.1f %s\n", median(unchanged[p]), median(removed[p]),
                  programs[p].c_str());
    }
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  return status;
}
