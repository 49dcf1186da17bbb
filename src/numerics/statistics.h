// Statistics over vectors of doubles: sample quantiles of the nine
// Hyndman-Fan types, a Gaussian kernel density estimate, a local linear
// (loess) smoother, and the descriptive statistics used by the filters, the
// error models, the samplers and the sensitivity analyses.
//
// Missing values in the data tables are NaN, so the descriptive statistics
// skip NaN elements (min and max also skip infinite ones). Nothing here keeps
// state, prints or reports errors: degenerate input gives a defined value
// (0, NaN, +-DBL_MAX or an empty vector, as stated per function). A null
// vector pointer counts as an empty vector.
#pragma once

#include <cstddef>
#include <vector>

// Sorts ascending with NaN after every number: the order quantile() and
// density() use. Callers that take many quantiles of one sample sort it once
// this way and pass sorted = true.
void sortNaNLast(std::vector<double>& values);

// Sample quantile of type 1..9 at probability p. A copy of `values` is
// sorted ascending first unless `sorted` is true (then the values are used
// in their given order, without a copy). NaN elements sort after every
// number. An empty vector or a type outside 1..9 gives 0; a NaN probability
// gives NaN; positions outside the sample (including p outside [0, 1]) give
// its first or last element. Type 2 interpolates like type 1 and type 3
// never interpolates (the position rules of this system, not R's averaging
// and even-order rules).
double quantile(const std::vector<double>& values, double p, unsigned short type, bool sorted);

// Gaussian kernel density estimate of `data` evaluated at every element of
// `points`. The bandwidth is 1.06 * IQR / 1.34 * n^-0.2 (type-7 quartiles);
// the estimate is computed on a 512-point grid over the finite range of the
// data, normalised to unit mass by the rectangle rule, and interpolated
// linearly on the grid segment of each point (extrapolated from the end
// segments outside the range). Empty when data or points are empty, or when
// the bandwidth or the total mass is 0 (or the mass is not a number, as with
// NaN data). A NaN point gives NaN.
std::vector<double> density(std::vector<double> data, std::vector<double> points);

// Local linear fit of y on x with tricube weights, evaluated at every element
// of `at`. x must be ascending, y[i] belongs to x[i]. The window starts as
// the whole sample and shrinks from its farther end (both ends on a tie)
// until it spans span * n + 1 points. A window whose weighted design is
// singular (fewer than two distinct x with positive weight) gives NaN.
std::vector<double> loess(const std::vector<double>* x, const std::vector<double>* y,
                          const std::vector<double>* at, double span);
// The same fit in two steps. The window of each point depends on the x
// sample alone: a caller that fits many y samples to one x sample finds the
// windows once, and each fit then weighs only the points in its windows.
struct LoessWindow {
  double x0;    // the point fitted
  int lo, hi;   // the elements of x that take part
  double maxd;  // the largest distance from x0 among them
};
// The windows of the fit at every element of at, over the first count
// elements of x.
void loessWindows(const std::vector<double>& x, size_t count, const std::vector<double>& at,
                  double span, std::vector<LoessWindow>* windows);
// The fit of y in each window, written into *fits; y holds at least the
// elements the windows were found over. Allocates nothing once *fits has
// the windows' number of elements.
void loess(const std::vector<double>& x, const std::vector<double>& y,
           const std::vector<LoessWindow>& windows, std::vector<double>* fits);

// Smallest finite element; DBL_MAX when there is none.
double min(const std::vector<double>* v);
// Largest finite element; -DBL_MAX when there is none.
double max(const std::vector<double>* v);
// Sum of the non-NaN elements (infinite ones included); 0 when empty.
double sum(const std::vector<double>* v);
// average(v, 0).
double average(const std::vector<double>* v);
// Mean of the non-NaN elements from index start on; NaN without any.
double average(const std::vector<double>* v, int start);
// Sum of the squares of the non-NaN elements.
double sumsquares(const std::vector<double>* v);
// Sample variance (divisor n - 1) of the non-NaN elements, scaled by
// n / valid when NaN elements are present; 0 without valid elements, NaN for
// a single element.
double variance(const std::vector<double>* v);
// Pearson correlation over the common length, pairs with a NaN skipped, each
// vector centred on the mean of its whole length; 0 when either vector has
// no spread.
double correlation(const std::vector<double>* a, const std::vector<double>* b);
// Population covariance (divisor N) of the NaN-free pairs from index start
// on; each mean is taken from start to that vector's own end. 0 without pairs.
double covariance(const std::vector<double>* a, const std::vector<double>* b, int start);
// The same with the two means given (average(a, start), average(b, start)):
// the covariances of many pairs of a few long series find each mean once.
double covariance(const std::vector<double>& a, const std::vector<double>& b, int start,
                  double meanA, double meanB);

// Standard normal density exp(-x^2 / 2) / sqrt(2 pi).
double dnorm(double x);

// Value at x of the straight line through (x1, y1) and (x2, y2). When x1
// equals x2 and x differs from them the result is 0 (no line to follow).
double interpolate(double x, double x1, double y1, double x2, double y2);
