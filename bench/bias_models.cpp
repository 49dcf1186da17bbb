// Costs of the bias error models and their covariance routines.
//
//   tridiagonal:  bias::generalInvertTridiagonal at n = 200 and 400 (diagonal
//                 2.5, off-diagonals 1, so the minors stay finite); O(n^2),
//                 so the ratio should be near 4.
//   IDAR:         nanoseconds per row of kOSIDARLikelihoodEvaluation::evaluate
//                 over 10,000 rows, and heap allocations per call.
//
// Usage: bias_models
#include "data/kOSDataTable.h"
#include "evaluation/biasCovariance.h"
#include "evaluation/kOSComparisonLink.h"
#include "evaluation/kOSIDARLikelihoodEvaluation.h"

#include "allocationCounter.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main() {
  benchTridiagonal();
  benchIDAR();
  return 0;
}
