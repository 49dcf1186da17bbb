// Microseconds per call of the quantile error models on a table of 10,000
// numeric rows (plus the starting row): evaluate of the quantile-normal and
// the quantile model at quantspacing 0.475 (3 probabilities) and 0.1 (9), the
// normal model on the same rows for comparison, and one quantile-normal
// sample-series call at 0.1 (501 sweeps of truncated normal draws). With
// each figure the heap allocations of one call after the first: scoring
// allocates nothing per row (the quantile model's kernel density makes a
// fixed few per call).
//
// Usage: quantile_models
#include "data/kOSDataTable.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSComparisonLink.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSParameterManager.h"

#include "allocationCounter.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRows = 10000;

// A table t, Y, M: measured values around a slow wave with scatter from a
// fixed linear congruential sequence, modelled values a smooth fit of them.
std::unique_ptr<kOSDataTable> makeTable() {
  std::string text = "t Y M\n";
  unsigned long state = 12345;
  char line[96];
  for (int r = 0; r <= kRows; ++r) {
    state = (state * 1103515245ul + 12345ul) % 2147483648ul;
    const double noise = state / 2147483648.0 - 0.5;
    const double wave = 5.0 + 2.0 * std::sin(r * 0.0037);
    snprintf(line, sizeof line, "%d %.9g %.9g\n", r, wave + noise, 1.02 * wave + 0.05);
    text += line;
  }
  const std::string name = "quantile_bench_" + std::to_string(getpid()) + ".txt";
  FILE* file = fopen(name.c_str(), "w");
  if (file == nullptr) {
    fprintf(stderr, "cannot write %s in the working directory\n", name.c_str());
    exit(1);
  }
  fputs(text.c_str(), file);
  fclose(file);
  std::unique_ptr<kOSDataTable> table(new kOSDataTable(name));
  table->setTField("t");
  remove(name.c_str());
  return table;
}

std::unique_ptr<kOSEvaluatorMethod> makeModel(kOSDataTable* table, const char* method, const char* spacing) {
  std::unique_ptr<kOSEvaluatorMethod> model(createEvalMethod(method));
  model->setComparisonLink(kOSComparisonLink(table, "M", "Y"));
  model->setDataTable(table);
  // An empty store: the settings are static (and say so).
  static kOSParameterManager store;
  model->setParameterStorage(&store);
  model->setParams({{"sigma", "0.3"}, {"quantspacing", spacing}});
  return model;
}

struct Figures {
  double microseconds;  // per call, over at least half a second of calls
  size_t allocations;   // of one call after the first
};

template <class F>
Figures measure(F f) {
  f();  // warm-up: first filling of the Jacobian, allocation of the scratch
  const size_t before = heapAllocations();
  f();
  const size_t allocations = heapAllocations() - before;
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point start = Clock::now();
  long calls = 0;
  double elapsed = 0.0;
  do {
    f();
    ++calls;
    elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  } while (elapsed < 5e5);
  return {elapsed / calls, allocations};
}

}  // namespace

int main() {
  std::unique_ptr<kOSDataTable> table = makeTable();
  printf("%d numeric rows\n", kRows);
  double sink = 0.0;
  for (const char* spacing : {"0.475", "0.1"}) {
    for (const char* method : {"QuantileNormal", "Quantile", "Normal"}) {
      std::unique_ptr<kOSEvaluatorMethod> model = makeModel(table.get(), method, spacing);
      const Figures f = measure([&] { sink += model->evaluate(1, kRows + 1); });
      printf("evaluate  %-15s quantspacing %-6s %10.1f us  %3zu allocations\n", method, spacing, f.microseconds,
             f.allocations);
    }
  }
  std::unique_ptr<kOSEvaluatorMethod> model = makeModel(table.get(), "QuantileNormal", "0.1");
  std::map<std::string, std::vector<double>> series;
  const Figures f = measure([&] { model->createSampleSeries(&series); });
  printf("series    %-15s quantspacing %-6s %10.1f us  %3zu allocations\n", "QuantileNormal", "0.1",
         f.microseconds, f.allocations);
  printf("(checksum %g)\n", sink);
  return 0;
}
