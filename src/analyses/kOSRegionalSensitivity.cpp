#include "analyses/kOSRegionalSensitivity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analyses/kOSSensitivityReport.h"
#include "numerics/kOSRandomGenerator.h"
#include "numerics/statistics.h"

namespace {

// The sample variance of the runs' values at one row, exactly 0 when two or
// more runs gave one and the same value (NaN aside): the mean of equal
// values, summed in parts, can miss them by a rounding error, and the index
// sqrt(S_i / VAR) would then divide by that error instead of reporting that
// nothing varies.
double rowVariance(const std::vector<double>& y) {
  const double* first = nullptr;
  int valid = 0;
  for (const double& value : y) {
    if (std::isnan(value)) continue;
    if (first == nullptr) {
      first = &value;
    } else if (value != *first) {
      return variance(&y);
    }
    ++valid;
  }
  return valid >= 2 ? 0.0 : variance(&y);
}

}  // namespace

bool kOSRegionalSensitivity::seedFixed = false;
unsigned kOSRegionalSensitivity::fixedSeed = 0;

void kOSRegionalSensitivity::fixSeed(unsigned seed) {
  seedFixed = true;
  fixedSeed = seed;
}

void kOSRegionalSensitivity::unfixSeed() { seedFixed = false; }

void kOSRegionalSensitivity::seedDraws(kOSRandomGenerator& generator) {
  if (seedFixed) generator.reseed(fixedSeed);
}

kOSRegionalSensitivity::kOSRegionalSensitivity(const std::vector<std::vector<double>>& draws,
                                               const std::vector<double>& outputs, int runs,
                                               int rows)
    : classes_(static_cast<int>(std::sqrt(static_cast<double>(runs))) + 1),
      classPoints_(draws.size()),
      totalVariance_(static_cast<size_t>(rows)),
      mainEffects_(draws.size(), std::vector<double>(static_cast<size_t>(rows))) {
  const size_t n = draws.size();
  const size_t S = static_cast<size_t>(runs);

  // Per parameter, once for all rows: the class points (quantiles of the
  // draws in run order), the runs in ascending order of the draws, which
  // the local fits need (equal draws keep their run order), and the fits'
  // windows, which depend on the draws alone.
  std::vector<std::vector<size_t>> order(n, std::vector<size_t>(S));
  std::vector<std::vector<double>> sortedDraws(n);
  std::vector<std::vector<LoessWindow>> windows(n);
  for (size_t i = 0; i < n; ++i) {
    const std::vector<double>& x = draws[i];
    for (int q = 0; q < classes_; ++q) {
      classPoints_[i].push_back(quantile(x, (q + 0.5) / classes_, 7, false));
    }
    std::iota(order[i].begin(), order[i].end(), size_t{0});
    // NaN after every number: a strict weak order whatever the draws hold.
    std::stable_sort(order[i].begin(), order[i].end(), [&x](size_t a, size_t b) {
      return !std::isnan(x[a]) && (std::isnan(x[b]) || x[a] < x[b]);
    });
    for (size_t k : order[i]) sortedDraws[i].push_back(x[k]);
    loessWindows(sortedDraws[i], S, classPoints_[i], 0.25, &windows[i]);
  }

  // The row loop allocates nothing: these hold one row at a time.
  std::vector<double> y(S), ySorted(S), fits(static_cast<size_t>(classes_));
  for (int r = 0; r < rows; ++r) {
    for (size_t k = 0; k < S; ++k) y[k] = outputs[k * static_cast<size_t>(rows) + r];
    totalVariance_[static_cast<size_t>(r)] = rowVariance(y);
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < S; ++k) ySorted[k] = y[order[i][k]];
      loess(sortedDraws[i], ySorted, windows[i], &fits);
      // Without runs every fit is NaN, and the variance of no valid value 0.
      mainEffects_[i][static_cast<size_t>(r)] = variance(&fits);
    }
  }
}

void kOSRegionalSensitivity::writeReport(std::FILE* out, const std::string& target, double factor,
                                         const std::vector<std::string>& names,
                                         const std::string& timeName,
                                         const std::vector<double>* time) const {
  const size_t n = mainEffects_.size();
  const size_t rows = totalVariance_.size();
  std::vector<const std::vector<double>*> functions;
  std::vector<std::vector<double>> indices(n, std::vector<double>(rows));
  std::vector<const std::vector<double>*> columns(1, &totalVariance_);
  for (size_t i = 0; i < n; ++i) {
    functions.push_back(&mainEffects_[i]);
    for (size_t r = 0; r < rows; ++r) {
      const double total = totalVariance_[r];
      indices[i][r] = total != 0.0 ? std::sqrt(mainEffects_[i][r] / total) : 0.0;
    }
    columns.push_back(&indices[i]);
  }
  std::vector<std::string> columnNames(1, "VAR");
  columnNames.insert(columnNames.end(), names.begin(), names.end());

  // Ranks and correlations come from the unnormalised S_i.
  kOSSensitivityReport report(names, functions, static_cast<int>(rows));
  report.setTable("Regional sensitivity functions:\n", timeName, time, columnNames, columns);
  report.write(out, "VARIANCE-BASED REGIONAL SENSITIVITY TEST for " + target +
                        "\nParameter sampling distribution: lognormal with " +
                        kOSSensitivityReport::percent(factor) + "% stdev\n");
}
