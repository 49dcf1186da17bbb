// Cost of the sensitivity analyses. SENS_REG: its variance analysis alone
// (the loess fits of every parameter at every row) for 1,000 rows, 14
// parameters and 500 draw sets, with the heap allocations it makes; then the
// whole command on a layout against 500 plain simulations of that layout.
// SENS_LOC: the whole command against its n + 1 plain simulations.
//
// Usage: run from the project root, where the release build puts the shipped
// plug-ins into models/:  build/release/bench/sensitivity
// The layout and its data table are written into a temporary directory; the
// analyses' console goes to /dev/null while they are timed.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Quiet.h"
#include "allocationCounter.h"
#include "analyses/kOSRegionalSensitivity.h"
#include "layout/kOSModelLayout.h"
#include "numerics/kOSRandomLogNormalGenerator.h"

namespace {

// The 14 parameters of oecd_308_A, all in the parameter store.
const char kParameters[] =
    "    <parameter name=\"kwpm\" value=\"0.12\"/><parameter name=\"kspm\" value=\"0.05\"/>\n"
    "    <parameter name=\"kspn\" value=\"0.02\"/><parameter name=\"ksmn\" value=\"0.01\"/>\n"
    "    <parameter name=\"kwmc\" value=\"0.03\"/><parameter name=\"ksmc\" value=\"0.015\"/>\n"
    "    <parameter name=\"Koc\" value=\"120\"/><parameter name=\"dKoc\" value=\"0.8\"/>\n"
    "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"D_p\" value=\"0.4\"/>\n"
    "    <parameter name=\"D_m\" value=\"0.5\"/><parameter name=\"theta\" value=\"0.6\"/>\n"
    "    <parameter name=\"Zwc\" value=\"6\"/><parameter name=\"Zs\" value=\"2.5\"/>\n";

// One oecd_308_A model over `rows` rows 0.1 days apart, its Pw and Ms in the
// table.
std::string writeLayout(const std::string& directory, int rows) {
  const std::string data = directory + "/data.txt";
  {
    std::ofstream table(data);
    table << "t Pw Ms\n";
    for (int r = 0; r < rows; ++r) table << r * 0.1 << " 0 0\n";
  }
  const std::string path = directory + "/layout.xml";
  std::ofstream layout(path);
  layout << "<layout version=\"1.0\">\n"
         << "  <model type=\"oecd_308_A\" id=\"m\"/>\n"
         << "  <data src=\"" << data << "\" timecol=\"t\"/>\n"
         << "  <parameters>\n" << kParameters << "  </parameters>\n"
         << "  <connection sourceobj=\"m\" sourceport=\"Pw\" destdata=\"Pw\"/>\n"
         << "  <connection sourceobj=\"m\" sourceport=\"Ms\" destdata=\"Ms\"/>\n"
         << "  <initials><initial variable=\"Pw\" value=\"100\"/></initials>\n"
         << "  <solver accuracy=\"1e-6\"/>\n</layout>\n";
  return path;
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `repeats` timings.
double median(int repeats, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) times.push_back(seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs work with standard output sent to /dev/null.
double quietly(const std::function<void()>& work) {
  Quiet quiet;
  return seconds(work);
}

void analysisPhase() {
  const int parameters = 14, runs = 500;
  kOSRandomLogNormalGenerator generator(1.0, 0.1, 0);
  generator.reseed(30);
  std::vector<std::vector<double>> draws(parameters, std::vector<double>(runs));
  for (auto& d : draws) {
    for (double& v : d) v = generator.generate();
  }
  for (int rows : {1000, 2000}) {
    // A smooth response with every parameter in it, different per row.
    std::vector<double> outputs(static_cast<size_t>(runs) * rows);
    for (int k = 0; k < runs; ++k) {
      for (int r = 0; r < rows; ++r) {
        double y = 0.0;
        for (int i = 0; i < parameters; ++i) y += std::sin((i + 1) * draws[i][k] + 0.001 * r);
        outputs[static_cast<size_t>(k) * rows + r] = y;
      }
    }
    size_t allocations = 0;
    const double time = median(5, [&] {
      const size_t before = heapAllocations();
      const kOSRegionalSensitivity analysis(draws, outputs, runs, rows);
      allocations = heapAllocations() - before;
    });
    printf("SENS_REG variance analysis, %d rows, %d parameters, %d draw sets: %8.1f ms "
           "(%.1f us per row and parameter), %zu heap allocations\n",
           rows, parameters, runs, time * 1e3, time * 1e6 / (rows * parameters), allocations);
  }
}

void wholeCommands(const std::string& directory) {
  const int rows = 1000, runs = 500;
  kOSModelLayout layout(writeLayout(directory, rows));
  if (layout.validity() < 1 || !layout.runmodel(nullptr, nullptr)) {
    fprintf(stderr, "the layout did not load or solve (run from the project root)\n");
    exit(1);
  }
  const std::string report = directory + "/report.txt";

  const double plain = seconds([&] {
    for (int i = 0; i < runs; ++i) layout.runmodel(nullptr, nullptr);
  });
  kOSRegionalSensitivity::fixSeed(30);
  const double regional =
      quietly([&] { layout.regionalSensitivityAnalysis(0.1, "Ms", report, runs); });
  printf("SENS_REG, %d rows, 14 parameters, %d draw sets: %8.1f ms; %d plain simulations "
         "%8.1f ms (%.1f%% more)\n",
         rows, runs, regional * 1e3, runs, plain * 1e3, 100.0 * (regional / plain - 1.0));

  const int simulations = 15;  // the unperturbed run and one per parameter
  const double plainLocal = median(5, [&] {
    for (int i = 0; i < simulations; ++i) layout.runmodel(nullptr, nullptr);
  });
  std::vector<double> local;
  for (int i = 0; i < 5; ++i) {
    local.push_back(quietly([&] { layout.localSensitivityAnalysis(0.1, "Ms", report); }));
  }
  std::sort(local.begin(), local.end());
  // The unperturbed run is the RUN command's, with the models' self-tests.
  const double selfTests = median(5, [&] { quietly([&] { layout.verify(); }); });
  printf("SENS_LOC, %d rows, 14 parameters: %8.2f ms; %d plain simulations %8.2f ms "
         "(%.1f%% more; the self-tests before the first run take %.2f ms)\n",
         rows, local[2] * 1e3, simulations, plainLocal * 1e3,
         100.0 * (local[2] / plainLocal - 1.0), selfTests * 1e3);
}

}  // namespace

int main() {
  char directory[] = "/tmp/sensitivity_bench_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  analysisPhase();
  wholeCommands(directory);
  const std::string cleanup = std::string("rm -rf ") + directory;
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
