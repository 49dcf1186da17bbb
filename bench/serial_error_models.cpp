// Nanoseconds per row of the AR(1)-SEP and oscillating error models'
// evaluate over a table of 10,000 rows (every row measured), and the share of
// the oscillator's time spent on its debug table "eval_debug.txt": the same
// evaluation with the table turned off gives the time without it. Last the
// same over 20 rows, where rewriting the file itself dominates.
//
// Runs in a fresh temporary directory (the table file and the debug table go
// there) and removes it at the end. Each figure is the fastest of 7 rounds of
// 50 evaluations, so a busy machine shows as little as possible.
//
// Usage: serial_error_models
#include "data/kOSDataTable.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSARSEPLikelihoodEvaluation.h"
#include "evaluation/kOSComparisonLink.h"
#include "evaluation/kOSOscillatingErrorEvaluation.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int kRows = 10000;
const int kSmallRows = 20;
const int kRounds = 7;
const int kEvaluations = 50;

// Fastest time per evaluation over the rounds, in nanoseconds.
template <class Evaluate>
double nsPerEvaluation(Evaluate evaluate) {
  double best = 1e300;
  volatile double sink = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvaluations; ++i) sink = sink + evaluate();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / kEvaluations);
  }
  return best;
}

template <class Evaluate>
double nsPerRow(Evaluate evaluate) {
  return nsPerEvaluation(evaluate) / kRows;
}

// A table of `rows` rows: a smooth simulation and measurements around it,
// all positive.
void writeTable(const char* name, int rows) {
  FILE* file = std::fopen(name, "w");
  std::fprintf(file, "t Y M\n");
  for (int r = 0; r < rows; ++r) {
    const double m = 5.0 + std::sin(0.01 * r);
    std::fprintf(file, "%d %.17g %.17g\n", r, m + 0.3 * std::sin(0.7 * r), m);
  }
  std::fclose(file);
}

std::unique_ptr<kOSEvaluatorMethod> make(const char* method, kOSDataTable* table) {
  std::unique_ptr<kOSEvaluatorMethod> model(createEvalMethod(method));
  model->setComparisonLink(kOSComparisonLink(table, "M", "Y"));
  model->setDataTable(table);
  return model;
}

}  // namespace

int main() {
  char dir[] = "/tmp/lr_bench_serial_XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    std::perror("temporary directory");
    return 1;
  }

  writeTable("table.txt", kRows);
  kOSDataTable table("table.txt");
  table.setTField("t");
  writeTable("small.txt", kSmallRows);
  kOSDataTable small("small.txt");
  small.setTField("t");

  auto normalLaw = make("ARSEP", &table);
  auto skewedLaw = make("ARSEP", &table);
  auto* skewed = static_cast<kOSARSEPLikelihoodEvaluation*>(skewedLaw.get());
  skewed->beta = 0.5;
  skewed->xi = 2.0;
  skewed->fi = 0.5;
  skewed->sigma1 = 0.2;
  skewed->mu = 1.5;
  skewed->lambda1 = 0.5;
  auto oscillatorModel = make("Oscillator", &table);
  auto* oscillator = static_cast<kOSOscillatingErrorEvaluation*>(oscillatorModel.get());

  std::printf("rows per evaluation: %d (fastest of %d rounds of %d evaluations)\n", kRows, kRounds,
              kEvaluations);
  std::printf("ARSEP, defaults:                         %7.1f ns/row\n",
              nsPerRow([&] { return normalLaw->evaluate(0, kRows); }));
  std::printf("ARSEP, beta 0.5 xi 2 fi 0.5 Box-Cox 0.5: %7.1f ns/row\n",
              nsPerRow([&] { return skewedLaw->evaluate(0, kRows); }));
  const double withTable = nsPerRow([&] { return oscillator->evaluate(0, kRows); });
  oscillator->setWritesDebugFile(false);
  const double withoutTable = nsPerRow([&] { return oscillator->evaluate(0, kRows); });
  std::printf("Oscillator, with eval_debug.txt:         %7.1f ns/row\n", withTable);
  std::printf("Oscillator, without it:                  %7.1f ns/row\n", withoutTable);
  std::printf("share of the oscillator's time on eval_debug.txt: %.0f %%\n",
              100.0 * (withTable - withoutTable) / withTable);

  // A small table shows the cost of rewriting the file itself.
  auto smallModel = make("Oscillator", &small);
  auto* smallOscillator = static_cast<kOSOscillatingErrorEvaluation*>(smallModel.get());
  const double smallWith = nsPerEvaluation([&] { return smallOscillator->evaluate(0, kSmallRows); });
  smallOscillator->setWritesDebugFile(false);
  const double smallWithout = nsPerEvaluation([&] { return smallOscillator->evaluate(0, kSmallRows); });
  std::printf("Oscillator, %d rows: %.1f us per evaluation with eval_debug.txt, %.2f us without\n",
              kSmallRows, smallWith / 1000.0, smallWithout / 1000.0);

  std::remove("eval_debug.txt");
  std::remove("table.txt");
  std::remove("small.txt");
  if (chdir("/") != 0 || rmdir(dir) != 0) std::perror(dir);
  return 0;
}
