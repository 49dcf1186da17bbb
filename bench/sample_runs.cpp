// Sample rows per second of RUN_SAMPLE (kOSModelLayout::runOnSample) and
// DO_SERIES (runStandardSeriesOnSample) against the plain loops they are
// built on: runmodel and the evaluator's evaluate() with each row's values
// installed. The layout is one oecd_308_A model over 1,000 data rows with a
// normal error model, its store holding Pw@0[m1] and kwpm; the sample varies
// both. Also the heap allocations per sample row of each, and the maximum
// resident set size after runs on 10^3 and on 10^4 sample rows, which must
// stay flat: nothing of a row may be kept. The figures on 10^3 rows are
// medians of three runs.
//
// The series files are links to /dev/null, so the figures hold the writing
// of every series line but no disk. Progress lines are sent to /dev/null too.
//
// Usage: run from the project root, where the release build puts the shipped
// plug-ins into models/:  build/release/bench/sample_runs [models directory]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Quiet.h"
#include "allocationCounter.h"
#include "evaluation/kOSEvaluator.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"

namespace {

const int kDataRows = 1000;

std::string layoutText() {
  return "<layout version=\"1.0\">\n"
         "  <model type=\"oecd_308_A\" id=\"m1\">\n"
         "    <parameter name=\"kwpm\" value=\"0.03\"/><parameter name=\"kspm\" value=\"0.1\"/>\n"
         "    <parameter name=\"kspn\" value=\"0.01\"/><parameter name=\"ksmn\" value=\"0.01\"/>\n"
         "    <parameter name=\"kwmc\" value=\"0.05\"/><parameter name=\"ksmc\" value=\"0.05\"/>\n"
         "    <parameter name=\"Koc\" value=\"10\"/><parameter name=\"dKoc\" value=\"1\"/>\n"
         "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"D_p\" value=\"0.01\"/>\n"
         "    <parameter name=\"D_m\" value=\"0.01\"/><parameter name=\"theta\" value=\"0.5\"/>\n"
         "    <parameter name=\"Zwc\" value=\"10\"/><parameter name=\"Zs\" value=\"1\"/>\n"
         "  </model>\n"
         "  <data src=\"data.txt\" timecol=\"time\"><column>Pw</column></data>\n"
         "  <parameters>\n"
         "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
         "    <parameter name=\"kwpm\" value=\"0.03\"/>\n"
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw\"/>\n"
         "  <evaluation method=\"Normal\">\n"
         "    <compare modelled=\"Pw\" measured=\"Pw_obs\"><settings><sigma>2</sigma></settings>"
         "</compare>\n"
         "  </evaluation>\n"
         "  <solver accuracy=\"1e-6\"/>\n"
         "</layout>\n";
}

// Row r of the sample: values around the layout's, all after the burn-in.
double pw0Of(int r) { return 98.0 + (r % 41) * 0.1; }
double kwpmOf(int r) { return 0.028 + (r % 37) * 0.0001; }

void writeSample(const std::string& path, int rows) {
  std::ofstream file(path);
  file << "step\tPw@0_m1_\tkwpm\tburn_in\n";
  for (int r = 0; r < rows; ++r) file << r << "\t" << pw0Of(r) << "\t" << kwpmOf(r) << "\t1\n";
}

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Figure {
  double rowsPerSecond;
  double allocationsPerRow;
};

// Times body, which handles `rows` sample rows.
template <typename Body>
Figure measure(int rows, Body body) {
  const size_t allocationsBefore = heapAllocations();
  const auto start = std::chrono::steady_clock::now();
  {
    Quiet quiet;
    body();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {rows / elapsed.count(),
          static_cast<double>(heapAllocations() - allocationsBefore) / rows};
}

// The median of three measurements: other processes share the machine.
template <typename Body>
Figure median3(int rows, Body body) {
  Figure figures[3] = {measure(rows, body), measure(rows, body), measure(rows, body)};
  std::sort(std::begin(figures), std::end(figures),
            [](const Figure& a, const Figure& b) { return a.rowsPerSecond < b.rowsPerSecond; });
  return figures[1];
}

void report(const char* what, const Figure& figure) {
  std::printf("  %-34s %9.1f rows/s   %8.1f heap allocations per row\n", what,
              figure.rowsPerSecond, figure.allocationsPerRow);
}

}  // namespace

int main(int argc, char** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
  std::string models = argc > 1 ? argv[1] : "models";
  if (models[0] != '/') models = std::string(cwd) + "/" + models;

  char directory[] = "/tmp/sample_runs_XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
    perror("temporary directory");
    return 1;
  }
  int status = 0;
  if (symlink(models.c_str(), "models") != 0) status = 1;
  for (const char* name : {"Y_Pw", "YE_Pw", "Ytr_Pw", "YEtr_Pw"}) {
    const std::string series = std::string("series_") + name + ".txt";
    if (symlink("/dev/null", series.c_str()) != 0) status = 1;
  }
  {
    std::ofstream data("data.txt");
    data << "time Pw_obs\n";
    for (int r = 0; r < kDataRows; ++r) {
      const double t = r * 0.1;
      data << t << " " << std::round(100.0 * std::exp(-0.03 * t) * 100) / 100 << "\n";
    }
    std::ofstream layout("layout.xml");
    layout << layoutText();
  }
  writeSample("s1000.txt", 1000);
  writeSample("s10000.txt", 10000);

  kOSModelLayout* layout = nullptr;
  {
    Quiet quiet;
    layout = new kOSModelLayout("layout.xml");
  }
  if (status != 0 || layout->validity() < 2) {
    std::fprintf(stderr, "layout did not load (run from the project root with models/ built)\n");
    return 1;
  }
  kOSParameterManager* store = layout->parameters();
  kOSEvaluator* evaluator = layout->evaluator();
  std::printf("oecd_308_A over %d data rows, normal error model, 2 sampled parameters\n",
              kDataRows);

  const int rows = 1000;
  std::vector<double> values(2);
  int failed = 0;
  const Figure runmodelLoop = median3(rows, [&] {
    for (int r = 0; r < rows; ++r) {
      values[0] = pw0Of(r);
      values[1] = kwpmOf(r);
      store->setPlainValues(values.data(), 2);
      if (!layout->runmodel(nullptr, nullptr)) ++failed;
    }
  });
  const Figure runSample = median3(rows, [&] { layout->runOnSample("s1000.txt", "out.txt"); });
  evaluator->setVerbose(false);
  const Figure evaluateLoop = median3(rows, [&] {
    for (int r = 0; r < rows; ++r) {
      values[0] = pw0Of(r);
      values[1] = kwpmOf(r);
      store->setPlainValues(values.data(), 2);
      if (evaluator->evaluate() == DBL_MAX) ++failed;
    }
  });
  evaluator->setVerbose(true);
  const Figure doSeries =
      median3(rows, [&] { layout->runStandardSeriesOnSample("s1000.txt", rows, false); });
  const long rssAfter1000 = maxRssKb();

  std::printf("%d sample rows:\n", rows);
  report("runmodel loop", runmodelLoop);
  report("RUN_SAMPLE", runSample);
  report("evaluate() loop", evaluateLoop);
  report("DO_SERIES (every row)", doSeries);

  const Figure runSample10k =
      measure(10000, [&] { layout->runOnSample("s10000.txt", "out.txt"); });
  const Figure doSeries10k =
      measure(10000, [&] { layout->runStandardSeriesOnSample("s10000.txt", 10000, false); });
  const long rssAfter10000 = maxRssKb();
  std::printf("10000 sample rows:\n");
  report("RUN_SAMPLE", runSample10k);
  report("DO_SERIES (every row)", doSeries10k);
  std::printf("maximum resident set size: %ld kB after the runs on 10^3 rows, %ld kB after 10^4 "
              "(+%ld kB)\n",
              rssAfter1000, rssAfter10000, rssAfter10000 - rssAfter1000);
  if (failed != 0) {
    std::fprintf(stderr, "%d runs failed\n", failed);
    status = 1;
  }

  if (chdir(cwd) != 0) status = 1;
  const std::string cleanup = std::string("rm -rf ") + directory;
  if (system(cleanup.c_str()) != 0) status = 1;
  return status;
}
