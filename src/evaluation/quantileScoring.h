// What the two quantile error models share: their probabilities from the
// "quantspacing" setting, the type-7 quantiles of a sample at those
// probabilities, and the first index scored under a limit of quantification.
#pragma once

#include <vector>

// The spacing a quantile model works with: the default 0.475 in place of a
// spacing that is not positive, NaN, or below 1e-6. A spacing below about
// 2.3e-10 has no integer count of probabilities, and 1e-6 already asks for a
// million of them.
double usableQuantSpacing(double spacing);

// Rebuilds *probabilities as k * spacing + 0.5 for k = -K .. K, K = (int)(0.5 /
// spacing), keeping those strictly between 0 and 1; ascending. The spacing
// goes through usableQuantSpacing first. k = 0 always gives 0.5 itself, so a
// spacing of 0.5 or more, +inf included, gives the single probability 0.5.
void quantileProbabilities(double spacing, std::vector<double>* probabilities);

// Sorts *values ascending (NaN last) and sets *quantiles to their type-7
// quantile at each probability, in order (all 0 for an empty sample).
void sortedQuantiles(std::vector<double>* values, const std::vector<double>& probabilities,
                     std::vector<double>* quantiles);

// The first index a censored quantile score counts: one before the first
// measured quantile strictly above bound, not below 0; 0 when none is above.
// The index before stays in so that the first uncensored quantile keeps a
// neighbour below.
int quantileStartIndex(const std::vector<double>& measuredQuantiles, double bound);
