// Wall time of the sequential parameter calibration (SEQ_CAL) on 1,000 rows
// of an oecd_308_A layout, the table cut into 10 and into 100 windows, and the
// share of it spent writing "._temporary_results.txt" after every window.
//
// The measurements are one simulation at the true values (kwpm 0.12, kspm
// 0.05, rows every 0.1 days); each window calibrates kwpm and kspm from 0.1
// and 0.03 against Pw and Ps with the normal error model. The writing share
// is measured as the same number of writes of the final table, timed apart.
// Medians of five runs.
//
// Usage: run from the project root, where the release build puts the shipped
// plug-ins into models/:  build/release/bench/sequential_calibration
// Everything is written into a temporary directory, which is the working
// directory while the program runs.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Quiet.h"
#include "data/kOSDataTable.h"
#include "evaluation/kOSEvaluator.h"
#include "layout/kOSModelLayout.h"

namespace {

const int kRows = 1000;
// Each figure is the median of this many runs.
const int kRepeats = 5;

const char kModel[] =
    "  <model type=\"oecd_308_A\" id=\"system\">\n"
    "    <parameter name=\"kspn\" value=\"0.01\"/><parameter name=\"ksmn\" value=\"0.005\"/>\n"
    "    <parameter name=\"kwmc\" value=\"0.04\"/><parameter name=\"ksmc\" value=\"0.02\"/>\n"
    "    <parameter name=\"Koc\" value=\"50\"/><parameter name=\"dKoc\" value=\"0.5\"/>\n"
    "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"theta\" value=\"0.6\"/>\n"
    "    <parameter name=\"D_p\" value=\"0.005\"/><parameter name=\"D_m\" value=\"0.005\"/>\n"
    "    <parameter name=\"Zwc\" value=\"6\"/><parameter name=\"Zs\" value=\"2.5\"/>\n"
    "  </model>\n"
    "  <initials><initial variable=\"Pw\" value=\"100\"/></initials>\n"
    "  <solver accuracy=\"1e-6\"/>\n";

// A layout on `data` whose model writes Pw and Ps into `suffix` columns,
// with the store holding kwpm and kspm at the values given.
void writeLayout(const std::string& path, const std::string& data, const std::string& suffix,
                 double kwpm, double kspm, const std::string& evaluation) {
  std::ofstream layout(path);
  layout << "<layout version=\"1.0\">\n" << kModel << "  <data src=\"" << data << "\" timecol=\"t\">\n";
  for (const char* amount : {"Pw", "Ps"}) layout << "    <column>" << amount << suffix << "</column>\n";
  layout << "  </data>\n  <parameters>\n    <parameter name=\"kwpm\" value=\"" << kwpm
         << "\" min=\"0\" max=\"1\"/>\n    <parameter name=\"kspm\" value=\"" << kspm
         << "\" min=\"0\" max=\"1\"/>\n  </parameters>\n";
  for (const char* amount : {"Pw", "Ps"}) {
    layout << "  <connection sourceobj=\"system\" sourceport=\"" << amount << "\" destdata=\"" << amount
           << suffix << "\"/>\n";
  }
  layout << evaluation << "</layout>\n";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char cwd[PATH_MAX];
  char directory[] = "/tmp/sequential_calibration_XXXXXX";
  if (getcwd(cwd, sizeof cwd) == nullptr || mkdtemp(directory) == nullptr) {
    perror("working directory");
    return 1;
  }
  if (symlink((std::string(cwd) + "/models").c_str(), (std::string(directory) + "/models").c_str()) != 0 ||
      chdir(directory) != 0) {
    perror(directory);
    return 1;
  }

  int status = 0;
  for (int windows : {10, 100}) {
    // The grid with the flags: an event begins every kRows / windows rows.
    const int length = kRows / windows;
    {
      std::ofstream grid("grid.txt");
      grid << "t F\n";
      for (int r = 0; r < kRows; ++r) grid << r * 0.1 << " " << (r > 0 && r % length == 0 ? 1 : 0) << "\n";
    }
    // The measurements: one simulation at the true values.
    writeLayout("truth.xml", "grid.txt", "_obs", 0.12, 0.05, "");
    {
      Quiet quiet;
      kOSModelLayout truth("truth.xml");
      if (truth.validity() < 1) {
        status = 1;
        break;
      }
      truth.run();
      truth.saveResults("data.txt");
    }
    writeLayout("seq.xml", "data.txt", "_sim", 0.1, 0.03,
                "  <evaluation method=\"Normal\">\n"
                "    <compare modelled=\"Pw_sim\" measured=\"Pw_obs\"><settings><sigma>1.5</sigma></settings></compare>\n"
                "    <compare modelled=\"Ps_sim\" measured=\"Ps_obs\"><settings><sigma>1.5</sigma></settings></compare>\n"
                "  </evaluation>\n");
    std::vector<double> totals, writings;
    double kwpm = 0.0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      Quiet quiet;
      kOSModelLayout layout("seq.xml");
      if (layout.validity() < 2) break;
      const auto start = std::chrono::steady_clock::now();
      layout.evaluator()->sequentialCalibrateParameters("F", layout.columnsInUse());
      totals.push_back(secondsSince(start));
      kwpm = layout.dataTable()->valueForColumn("kwpm", kRows - 1);

      const auto writes = std::chrono::steady_clock::now();
      for (int w = 0; w < windows; ++w) layout.dataTable()->writeToFile("._temporary_results.txt");
      writings.push_back(secondsSince(writes));
    }
    if (totals.size() != static_cast<size_t>(kRepeats)) {
      status = 1;
      break;
    }
    const double total = median(totals), writing = median(writings);
    std::printf("SEQ_CAL, %d rows, %3d windows: %7.3f s, writing the temporary results %6.1f ms (%.1f %%)"
                "  (kwpm of the last window %.4g)\n",
                kRows, windows, total, writing * 1e3, 100.0 * writing / total, kwpm);
  }
  if (status != 0) {
    std::fprintf(stderr, "the layouts did not load (run from the project root with models/ built)\n");
  }
  if (chdir(cwd) != 0) status = 1;
  const std::string cleanup = std::string("rm -rf ") + directory;
  if (std::system(cleanup.c_str()) != 0) status = 1;
  return status;
}
