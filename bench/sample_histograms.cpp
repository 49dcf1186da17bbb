// SAMPLE_HIST on a long chain: a sample file of 1,000,000 rows and 20
// parameters, written by the samplers' own writer, summarised by
// kOSEstimateDistributions, against reading the same file into a table and
// nothing else. Each run is a child process of its own, so that its time
// and its peak resident memory are its own; the medians of five runs are
// printed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analyses/kOSEstimateDistributions.h"
#include "analyses/kOSSampleFile.h"
#include "data/kOSDataTable.h"

namespace {

const int kRows = 1000000;
const int kParameters = 20;
const int kRuns = 5;

struct Figures {
  double seconds;     // wall time
  double cpuSeconds;  // user and system time: less disturbed by other loads
  double megabytes;   // peak resident set
};

// Runs work in a child process; its times and peak resident memory.
template <typename Work>
Figures inChild(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    work();
    std::_Exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("a run failed\n");
    std::exit(1);
  }
  const double cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                            usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  return {seconds, cpuSeconds, usage.ru_maxrss / 1024.0};
}

// The median of each figure on its own.
Figures median(const std::vector<Figures>& runs) {
  const auto middle = [&runs](double Figures::*figure) {
    std::vector<double> values;
    for (const Figures& run : runs) values.push_back(run.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Figures::seconds), middle(&Figures::cpuSeconds), middle(&Figures::megabytes)};
}

// k0[m1] ... k19[m1], as the sample file's columns k0_m1_ ... k19_m1_.
std::vector<std::string> parameterNames() {
  std::vector<std::string> names;
  for (int p = 0; p < kParameters; ++p) names.push_back("k" + std::to_string(p) + "[m1]");
  return names;
}

// A chain as a sampler leaves it: every parameter takes a random-walk step
// when a proposal is accepted (about one row in four), and otherwise the
// row repeats the one before; now and then the chain stands still for
// longer than five rows.
void writeSample(const std::string& path) {
  kOSSampleFile file;
  if (!file.open(path)) {
    std::printf("cannot create %s\n", path.c_str());
    std::exit(1);
  }
  file.writeHeader(parameterNames());
  std::mt19937_64 random(32);
  std::normal_distribution<double> step(0.0, 0.05);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> values(kParameters, 1.0);
  for (int row = 0; row < kRows; ++row) {
    const double u = uniform(random);
    if (u < 0.25) {
      for (double& v : values) v += step(random);
    }
    file.appendRow(row, values, -100.0 - u, 0.5, u, row >= kRows / 10, 25);
    file.writeFullBlock();
  }
  file.close();
}

}  // namespace

int main() {
  char directory[] = "/tmp/lr_sample_histograms_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    std::printf("cannot create a temporary directory\n");
    return 1;
  }
  const std::string sample = std::string(directory) + "/sample.txt";
  const std::string report = std::string(directory) + "/histograms.txt";
  writeSample(sample);
  const std::vector<std::string> names = parameterNames();

  std::vector<Figures> reads;
  std::vector<Figures> histograms;
  for (int run = 0; run < kRuns; ++run) {
    reads.push_back(inChild([&] {
      kOSDataTable table(sample);
      if (table.numRows() != kRows) std::_Exit(1);
    }));
    histograms.push_back(
        inChild([&] { kOSEstimateDistributions(sample, names, report, kRows / 10); }));
  }
  const Figures read = median(reads);
  const Figures histogram = median(histograms);

  FILE* file = std::fopen(sample.c_str(), "r");
  std::fseek(file, 0, SEEK_END);
  const double sampleMegabytes = std::ftell(file) / 1048576.0;
  std::fclose(file);
  std::printf("SAMPLE_HIST: %d rows x %d parameters (sample file %.0f MiB), burn-in %d rows; "
              "medians of %d runs\n",
              kRows, kParameters, sampleMegabytes, kRows / 10, kRuns);
  std::printf("                          wall      CPU   peak RSS\n");
  std::printf("  read the table alone:  %5.2f s  %5.2f s  %5.0f MiB\n", read.seconds,
              read.cpuSeconds, read.megabytes);
  std::printf("  whole SAMPLE_HIST:     %5.2f s  %5.2f s  %5.0f MiB\n", histogram.seconds,
              histogram.cpuSeconds, histogram.megabytes);
  std::printf("  histograms beyond the read: %.2f s CPU (%.0f %% of the read)\n",
              histogram.cpuSeconds - read.cpuSeconds,
              100.0 * (histogram.cpuSeconds - read.cpuSeconds) / read.cpuSeconds);

  std::remove(sample.c_str());
  std::remove(report.c_str());
  rmdir(directory);
  return 0;
}
