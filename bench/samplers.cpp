// The MCMC sampler against the evaluations it is made of: steps per second of
// a chain beside evaluations per second of a plain evaluate() loop, on the
// sampler fixture M (one oecd_308_A model, six rows, one parameter) and on
// the shipped example oecd_308_A.xml (fifteen rows, four comparisons, six
// parameters); then the maximum resident set size of the program after 10^3
// and 10^5 rows of MCMC on M, which must be flat (the chain keeps a fixed
// history and writes its rows in blocks).
//
// Steps per second are taken from two chain lengths, so the calibration
// before the chain and the start-up cancel out. Times are the process's CPU
// time, the best of three, so that other work on the machine counts little.
//
// Usage, from the project root after a release build:
//   build/release/bench/samplers [models folder] [examples folder] [layoutrunner]
// (defaults: models, examples, build/release/layoutrunner)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyses/SamplerLayouts.h"
#include "evaluation/kOSEvaluator.h"
#include "layout/kOSModelLayout.h"
#include "Quiet.h"

namespace fs = std::filesystem;
using namespace samplerfixtures;

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The best CPU time of three runs of work, in seconds.
template <typename Work>
double bestOfThree(Work work) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const std::clock_t start = std::clock();
    work();
    const double used = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (used < best) best = used;
  }
  return best;
}

// Evaluations per second of evaluate() and steps per second of MCMC on the
// layout; the chain lengths are rows (5 steps each).
void speed(const char* name, const std::string& layoutFile, int evaluations, int shortRows,
           int longRows) {
  double evaluationsPerSecond = 0, stepsPerSecond = 0;
  {
    Quiet quiet;
    kOSModelLayout layout(layoutFile);
    kOSEvaluator* evaluator = layout.evaluator();
    if (evaluator == nullptr) return;
    evaluator->setVerbose(false);
    evaluationsPerSecond = evaluations / bestOfThree([&] {
      for (int k = 0; k < evaluations; ++k) evaluator->evaluate();
    });
    evaluator->setVerbose(true);

    const double shortRun = bestOfThree([&] { layout.MCMC(shortRows, 0, "s.txt", false); });
    const double longRun = bestOfThree([&] { layout.MCMC(longRows, 0, "s.txt", false); });
    stepsPerSecond = 5.0 * (longRows - shortRows) / (longRun - shortRun);
  }
  printf("%-22s evaluate(): %9.0f /s   MCMC: %9.0f steps/s   (%.0f %% of evaluate)\n", name,
         evaluationsPerSecond, stepsPerSecond, 100.0 * stepsPerSecond / evaluationsPerSecond);
}

// The maximum resident set size of the program running one command, in kB.
long programMaxRss(const std::string& program, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path models = fs::absolute(argc > 1 ? argv[1] : "models");
  const fs::path examples = fs::absolute(argc > 2 ? argv[2] : "examples");
  const fs::path program = fs::absolute(argc > 3 ? argv[3] : "build/release/layoutrunner");

  char name[] = "/tmp/lr_bench_samplers_XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const fs::path work = name;
  fs::create_directory_symlink(models, work / "models");
  fs::copy_file(examples / "oecd_308_A.xml", work / "oecd_308_A.xml");
  fs::copy_file(examples / "oecd_308_data.txt", work / "oecd_308_data.txt");
  fs::current_path(work);
  write("data.txt", kData);
  write("M.xml", layoutM());

  printf("Speed (release build; rows of 5 steps):\n");
  speed("M (1 parameter)", "M.xml", 20000, 1000, 5000);
  speed("example A (6)", "oecd_308_A.xml", 5000, 400, 1400);

  printf("Maximum RSS of layoutrunner M.xml MCMC s.txt <rows> 0:\n");
  for (const char* rows : {"1000", "100000"}) {
    printf("  %6s rows: %ld kB\n", rows, programMaxRss(program, {"M.xml", "MCMC", "s.txt", rows, "0"}));
  }

  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
