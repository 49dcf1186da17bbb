// Costs of the bias error models and their covariance routines.
//
//   tridiagonal:  bias::generalInvertTridiagonal at n = 200 and 400 (diagonal
//                 2.5, off-diagonals 1, so the minors stay finite); O(n^2),
//                 so the ratio should be near 4.
//   IDAR:         nanoseconds per row of kOSIDARLikelihoodEvaluation::evaluate
//                 over 10,000 rows, and heap allocations per call.
//   BIAS evaluate: kOSBiasIDARLikelihoodEvaluation::evaluate over 1,000 and
//                 4,000 residuals with windows of 11; O(n W^3), so the ratio
//                 should be near 4; heap allocations per call (the window
//                 workspaces are reused: 0 once the sizes are known).
//   BIAS series:  createSampleSeries over 500, 1,000 and 2,000 measured rows;
//                 the posterior covariance is dense and its Cholesky factor
//                 costs O(n^3), though Eigen's blocked factorisation runs
//                 faster per operation on larger matrices at these sizes.
//
// Usage: bias_models
#include "data/kOSDataTable.h"
#include "evaluation/biasCovariance.h"
#include "evaluation/kOSBiasIDARLikelihoodEvaluation.h"
#include "evaluation/kOSComparisonLink.h"
#include "evaluation/kOSIDARLikelihoodEvaluation.h"

#include "allocationCounter.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per call of fn, over enough calls to take about half a second.
template <class Fn>
double secondsPerCall(Fn fn) {
  int calls = 1;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) fn();
    const double seconds = secondsSince(start);
    if (seconds > 0.5) return seconds / calls;
    calls *= 2;
  }
}

// A table of rows + 1 rows (row 0 the starting point) with a driver U, a
// measured Y and a modelled M, read from a temporary file as the layout does.
std::unique_ptr<kOSDataTable> makeTable(int rows) {
  char fileName[] = "/tmp/lr_bias_models_XXXXXX";
  const int fd = mkstemp(fileName);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w");
  std::fprintf(file, "t U Y M\n");
  for (int r = 0; r <= rows; ++r) {
    const double m = 2 + std::sin(0.01 * r);
    std::fprintf(file, "%d %.6g %.9g %.9g\n", r, 1 + 0.5 * std::cos(0.003 * r), m + 0.3 * std::sin(0.7 * r), m);
  }
  std::fclose(file);
  std::unique_ptr<kOSDataTable> table(new kOSDataTable(fileName));
  unlink(fileName);
  table->setTField("t");
  return table;
}

double benchTridiagonal() {
  std::printf("generalInvertTridiagonal (diagonal 2.5, off-diagonals 1)\n");
  double previous = 0;
  double ratio = 0;
  for (int n : {200, 400}) {
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
      T(i, i) = 2.5;
      if (i + 1 < n) T(i, i + 1) = T(i + 1, i) = 1.0;
    }
    double checksum = 0;
    const double seconds = secondsPerCall([&] { checksum += bias::generalInvertTridiagonal(T)(n / 2, n / 2); });
    std::printf("  n = %4d: %8.3f ms per inverse (checksum %.3g)\n", n, 1e3 * seconds, checksum);
    if (previous > 0) ratio = seconds / previous;
    previous = seconds;
  }
  std::printf("  ratio 400 / 200: %.2f (quadratic: 4)\n", ratio);
  return ratio;
}

void benchIDAR() {
  const int rows = 10000;
  std::unique_ptr<kOSDataTable> table = makeTable(rows);
  if (!table) {
    std::printf("cannot create a temporary table\n");
    return;
  }
  kOSIDARLikelihoodEvaluation model;
  model.initDefaultParams();
  model.setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
  model.setDataTable(table.get());
  model.driver = "U";
  model.beta = 0.5;
  model.kappa = 0.2;
  model.lambda1 = 0.5;
  double score = model.evaluate(1, rows + 1);  // fills the Jacobian sum
  const size_t before = heapAllocations();
  score = model.evaluate(1, rows + 1);
  const size_t perCall = heapAllocations() - before;
  const double seconds = secondsPerCall([&] { score = model.evaluate(1, rows + 1); });
  std::printf("IDAR evaluate over %d rows: %.1f ns per row, %zu heap allocations per call (score %.6g)\n", rows,
              1e9 * seconds / rows, perCall, score);
}

// The bias and normal model on a table of `rows` measured rows.
struct BiasModel {
  explicit BiasModel(int rows) : table(makeTable(rows)) {
    if (!table) return;
    model.initDefaultParams();
    model.setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model.setDataTable(table.get());
    model.driver = "U";
    model.beta = 0.3;
    model.sigmaB2 = 0.2;
    model.kappa = 0.1;
    model.sigmaE2 = 0.1;
    model.kappaE = 0.05;
    model.maxKernelSize = 10;  // W = 11
  }
  std::unique_ptr<kOSDataTable> table;
  kOSBiasIDARLikelihoodEvaluation model;
};

void benchBiasEvaluate() {
  std::printf("bias and normal evaluate, W = 11\n");
  double previous = 0, ratio = 0;
  for (int rows : {1000, 4000}) {
    BiasModel bias(rows);
    if (!bias.table) return;
    double score = bias.model.evaluate(1, rows + 1);  // sizes the workspaces
    const size_t before = heapAllocations();
    score = bias.model.evaluate(1, rows + 1);
    const size_t perCall = heapAllocations() - before;
    const double seconds = secondsPerCall([&] { score = bias.model.evaluate(1, rows + 1); });
    std::printf("  n = %4d: %8.3f ms per call, %.2f us per residual, %zu heap allocations per call (score %.6g)\n",
                rows, 1e3 * seconds, 1e6 * seconds / rows, perCall, score);
    if (previous > 0) ratio = seconds / previous;
    previous = seconds;
  }
  std::printf("  ratio 4000 / 1000: %.2f (linear: 4)\n", ratio);
}

void benchBiasSeries() {
  std::printf("bias and normal createSampleSeries (dense posterior)\n");
  double previous = 0;
  for (int rows : {500, 1000, 2000}) {
    BiasModel bias(rows);
    if (!bias.table) return;
    std::map<std::string, std::vector<double>> series;
    const double seconds = secondsPerCall([&] { bias.model.createSampleSeries(&series); });
    std::printf("  n = %4d: %8.2f ms per call", rows, 1e3 * seconds);
    if (previous > 0) std::printf(", %.2f times the half size (cubic: 8)", seconds / previous);
    std::printf("\n");
    previous = seconds;
  }
}

}  // namespace

int main() {
  benchTridiagonal();
  benchIDAR();
  benchBiasEvaluate();
  benchBiasSeries();
  return 0;
}
