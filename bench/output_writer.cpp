// The cost of replacing a result file only once the new one is complete, on
// the result of a RUN of 50,001 rows (the eleven columns of an oecd_308_A
// run, about 6 MB), written over an existing file; median of 7 each:
//
//   in place          fopen "w" over the file, write, close: how every
//                     result was written before the complete-or-old writer
//   beside, no fsync  a temporary file beside it, write, close, rename: the
//                     writer without its flush to the disk
//   kOSOutputFile     the writer itself: temporary file, write, fflush and
//                     fsync, close, rename
//   whole RUN output  kOSDataTable::writeToFile, formatting and writer
//
// The first three write the same bytes, formatted once beforehand; their
// differences are the writer's cost. It writes into a fresh folder inside the
// given folder (default: the working directory), so run it on the disk that
// matters:  bench/output_writer [folder]
#include "data/kOSDataTable.h"
#include "kernel/kOSOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kRows = 50001;
const int kRepeats = 7;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median time of kRepeats calls, in milliseconds.
double medianMs(const std::function<bool()>& write) {
  std::vector<double> times;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!write()) {
      std::printf("a write failed\n");
      std::exit(1);
    }
    times.push_back(secondsSince(start) * 1e3);
  }
  std::sort(times.begin(), times.end());
  return times[kRepeats / 2];
}

// A table shaped like a RUN result: time every 0.002 days and ten columns of
// smooth values with nine significant digits each.
void writeInput(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  std::fprintf(file, "time Pw_obs Mw_obs Ps_obs Ms_obs Pw_sim Mw_sim Ps_sim Ms_sim CO2_sim NER_sim\n");
  for (int r = 0; r < kRows; ++r) {
    const double t = r * 0.002;
    std::fprintf(file, "%.9g", t);
    for (int c = 1; c <= 10; ++c) std::fprintf(file, " %.9g", 100.0 * std::exp(-0.01 * c * t) / c);
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (argc > 1 ? std::string(argv[1]) : std::string(".")) + "/lr_output_writer_XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) {
    std::printf("cannot create a folder in %s\n", argc > 1 ? argv[1] : ".");
    return 1;
  }
  const std::string dir = folder.data();
  writeInput(dir + "/data.txt");
  kOSDataTable table(dir + "/data.txt");
  if (table.numRows() != kRows) {
    std::printf("table has %d rows instead of %d\n", table.numRows(), kRows);
    return 1;
  }
  const std::string target = dir + "/result.txt";
  table.writeToFile(target);
  std::ostringstream read;
  read << std::ifstream(target, std::ios::binary).rdbuf();
  const std::string text = read.str();

  const double inPlace = medianMs([&] {
    std::FILE* file = std::fopen(target.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
  });
  const double besideNoSync = medianMs([&] {
    const std::string temporary = dir + "/.result.txt.tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), target.c_str()) == 0;
  });
  const double writer = medianMs([&] {
    kOSOutputFile out(target);
    if (!out.open()) return false;
    std::fwrite(text.data(), 1, text.size(), out.stream());
    return out.commit();
  });
  const double wholeOutput = medianMs([&] {
    table.writeToFile(target);
    return true;
  });

  std::printf("RUN result of %d rows, %.1f MB, written over an existing file in %s\n", kRows,
              text.size() / 1e6, dir.c_str());
  std::printf("median of %d, ms:\n", kRepeats);
  std::printf("  in place (before)            %8.2f\n", inPlace);
  std::printf("  beside and renamed, no fsync %8.2f\n", besideNoSync);
  std::printf("  kOSOutputFile (after)        %8.2f   writer's cost %+.2f ms\n", writer,
              writer - inPlace);
  std::printf("  whole RUN output (format + kOSOutputFile) %8.2f\n", wholeOutput);
  fs::remove_all(dir);
  return 0;
}
