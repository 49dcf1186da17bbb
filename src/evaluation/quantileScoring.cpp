/*
 * Builds a symmetric, ascending grid of probabilities around 0.5 from a spacing, reads a sample's
 * quantiles at that grid, and finds where a censored score starts in the measured quantiles.
 */
#include "evaluation/quantileScoring.h"

#include <cstddef>

#include "numerics/statistics.h"

double usableQuantSpacing(double spacing) { return spacing >= 1e-6 ? spacing : 0.475; }

void quantileProbabilities(double spacing, std::vector<double>* probabilities) {
  probabilities->clear();
  const double qs = usableQuantSpacing(spacing);
  // With spacing 0.2, count is 2, so k runs from -2 to 2 and gives 0.1, 0.3, 0.5, 0.7, 0.9.
  const int count = static_cast<int>(0.5 / qs);
  for (int k = -count; k <= count; ++k) {
    // 0 * inf would be NaN: the middle probability is 0.5 for every spacing.
    const double p = k == 0 ? 0.5 : k * qs + 0.5;
    if (p > 0.0 && p < 1.0) probabilities->push_back(p);
  }
}

void sortedQuantiles(std::vector<double>* values, const std::vector<double>& probabilities,
                     std::vector<double>* quantiles) {
  sortNaNLast(*values);
  quantiles->clear();
  for (double p : probabilities) quantiles->push_back(quantile(*values, p, 7, true));
}

int quantileStartIndex(const std::vector<double>& measuredQuantiles, double bound) {
  for (std::size_t k = 0; k < measuredQuantiles.size(); ++k) {
    // For quantiles 1, 2, 5 and bound 3, index 2 is the first above, so 1 is returned.
    if (measuredQuantiles[k] > bound) return k == 0 ? 0 : static_cast<int>(k) - 1;
  }
  return 0;
}
