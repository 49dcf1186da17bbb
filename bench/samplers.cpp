// The samplers against the evaluations they are made of: steps per second of
// a chain beside evaluations per second of a plain evaluate() loop, for MCMC
// on the sampler fixture M (one oecd_308_A model, six rows, one parameter)
// and on the shipped example oecd_308_A.xml (fifteen rows, four comparisons,
// six parameters), for MCMC_HAARIO on M2 (M with a second parameter); the
// time of one MCMC_HAARIO burn-in window for 20 parameters and 10^5 stored
// points; then the maximum resident set size of the program after 10^3 and
// 10^5 rows of MCMC on M, which must be flat (the chain keeps a fixed
// history and writes its rows in blocks), and of MCMC_HAARIO s.txt 100000
// 20000 on M2 at the end of its burn-in and at its end, which must be flat
// after the burn-in (no window reads the stored points any more).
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

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analyses/SamplerLayouts.h"
#include "analyses/kOSHaarioSampler.h"
#include "analyses/kOSSampleFile.h"
#include "analyses/kOSSamplerTarget.h"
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

// A chain of rows rows (5 steps each) on the layout.
using Chain = void (*)(kOSModelLayout& layout, int rows);

void mcmcWithoutBurnIn(kOSModelLayout& layout, int rows) { layout.MCMC(rows, 0, "s.txt", false); }
// A fifth of the rows burn-in, as in the memory run below.
void haarioWithBurnIn(kOSModelLayout& layout, int rows) {
  layout.MCMC_Haario(rows, rows / 5, "s.txt");
}

// Evaluations per second of evaluate() and steps per second of a chain on the
// layout; the chain lengths are rows (5 steps each).
void speed(const char* name, const std::string& layoutFile, const char* sampler, Chain chain,
           int evaluations, int shortRows, int longRows) {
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

    const double shortRun = bestOfThree([&] { chain(layout, shortRows); });
    const double longRun = bestOfThree([&] { chain(layout, longRows); });
    stepsPerSecond = 5.0 * (longRows - shortRows) / (longRun - shortRun);
  }
  printf("%-22s evaluate(): %9.0f /s   %-11s %9.0f steps/s   (%.0f %% of evaluate)\n", name,
         evaluationsPerSecond, sampler, stepsPerSecond, 100.0 * stepsPerSecond / evaluationsPerSecond);
}

// A target that costs nothing: every point scores 1 (so the uniform draws
// alone decide), until fail is set and every evaluation fails.
class FreeTarget : public kOSSamplerTarget {
public:
  double score(const std::vector<double>&) override { return fail ? DBL_MAX : 1.0; }
  void saveBest() override {}
  void perParameterDraws(const std::vector<double>& means, const std::vector<double>& sds,
                         std::vector<double>& out) override {
    for (size_t i = 0; i < means.size(); ++i) out[i] = means[i] + sds[i] * noise(engine);
  }
  double standardNormal() override { return noise(engine); }
  double uniform() override { return accept(uniforms++) ? 0.5 : 1.0; }
  void reportError(const std::string&) override {}
  void printInstalledValues() override {}

  // Whether the call-th uniform draw accepts.
  bool (*accept)(long call) = nullptr;
  bool fail = false;
  long uniforms = 0;

private:
  std::mt19937 engine{1};
  std::normal_distribution<double> noise;
};

// The Haario chain, timing the burn-in window that follows the end of the
// initial period; after it every evaluation fails, so the run stops at once.
class TimedHaario : public kOSHaarioSampler {
public:
  TimedHaario(FreeTarget& target, kOSSampleFile& file, int parameters, int iterations)
      : kOSHaarioSampler(target, file, parameters, iterations, iterations, true), free(target) {}

  double seconds = 0;
  size_t points = 0;

protected:
  void adaptProposal(double rate) override {
    points = storedPoints();
    const std::clock_t start = std::clock();
    kOSHaarioSampler::adaptProposal(rate);
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    free.fail = true;
  }

private:
  FreeTarget& free;
};

// One burn-in window with m = 10^5 stored points of 20 parameters: the
// initial period keeps 25 of every 100 proposals (a rate that does not end
// it, so no window computes a covariance) through 3998 windows, then takes
// 50 of 100, which ends it with 99,950 + 50 points stored.
void haarioWindow() {
  constexpr int kParameters = 20;
  FreeTarget target;
  target.accept = [](long call) { return call % 100 < (call < 399800 ? 25 : 50); };
  kOSSampleFile file;
  if (!file.open("window.txt")) return;
  // 0.75 of the steps lie beyond the last stored point.
  TimedHaario chain(target, file, kParameters, 110000);
  std::vector<double> start(kParameters);
  for (int i = 0; i < kParameters; ++i) start[i] = 1.0 + i;
  chain.start(start, 1.0, 1.0);
  {
    Quiet quiet;
    chain.run();
  }
  file.close();
  printf("One MCMC_HAARIO burn-in window, %d parameters, %zu stored points: %.1f ms\n",
         kParameters, chain.points, 1000.0 * chain.seconds);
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

// The peak resident set size (VmHWM) of a running process, in kB.
long peakRss(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The peak resident set size of the program running one command when its
// progress first shows row (the first row after a burn-in), and at its end;
// in kB.
std::pair<long, long> programRssAtRow(const std::string& program,
                                      const std::vector<std::string>& args, int row) {
  int out[2];
  if (pipe(out) != 0) return {-1, -1};
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(out[1], 1);
    dup2(null, 2);
    close(out[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  // The row's progress item, after anything but a digit (a star marks the
  // initial period).
  const std::string item = std::to_string(row) + " ";
  long atRow = -1;
  std::string seen;
  char chunk[4096];
  for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) {
    if (atRow >= 0) continue;
    seen.append(chunk, static_cast<size_t>(got));
    for (size_t at = seen.find(item); at != std::string::npos; at = seen.find(item, at + 1)) {
      if (at > 0 && (seen[at - 1] < '0' || seen[at - 1] > '9')) {
        atRow = peakRss(child);
        break;
      }
    }
    // Keep only what a split item needs.
    if (seen.size() > item.size()) seen.erase(0, seen.size() - item.size());
  }
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  return {atRow, usage.ru_maxrss};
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
  write("M2.xml", layoutM2());

  printf("Speed (release build; rows of 5 steps):\n");
  speed("M (1 parameter)", "M.xml", "MCMC:", mcmcWithoutBurnIn, 20000, 1000, 5000);
  speed("example A (6)", "oecd_308_A.xml", "MCMC:", mcmcWithoutBurnIn, 5000, 400, 1400);
  speed("M2 (2 parameters)", "M2.xml", "MCMC_HAARIO:", haarioWithBurnIn, 20000, 1000, 5000);
  haarioWindow();

  printf("Maximum RSS of layoutrunner M.xml MCMC s.txt <rows> 0:\n");
  for (const char* rows : {"1000", "100000"}) {
    printf("  %6s rows: %ld kB\n", rows, programMaxRss(program, {"M.xml", "MCMC", "s.txt", rows, "0"}));
  }
  const std::pair<long, long> haario =
      programRssAtRow(program, {"M2.xml", "MCMC_HAARIO", "s.txt", "100000", "20000"}, 20000);
  printf("Maximum RSS of layoutrunner M2.xml MCMC_HAARIO s.txt 100000 20000:\n"
         "  end of the burn-in (row 20000): %ld kB\n  end of the run: %ld kB\n",
         haario.first, haario.second);

  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
