#include "numerics/statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Ascending order with NaN after every number. Plain < is no strict weak
// order once NaN is present, and std::sort may then read out of bounds.
bool lessNaNLast(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

const std::vector<double> kEmpty;

const std::vector<double>& orEmpty(const std::vector<double>* v) { return v ? *v : kEmpty; }

// (a, b, c, d) of the quantile types 1..9: position x = a + (n + b) p - 1,
// interpolation weight c + d g for the fractional part g.
struct QuantileType {
  double a, b, c, d;
};
const QuantileType kQuantileTypes[9] = {
    {0.0, 0.0, 1.0, 0.0},
    {0.5, 0.0, 1.0, 0.0},
    {0.5, 0.0, 0.0, 0.0},
    {0.0, 0.0, 0.0, 1.0},
    {0.5, 0.0, 0.0, 1.0},
    {0.0, 1.0, 0.0, 1.0},
    {1.0, -1.0, 0.0, 1.0},
    {1.0 / 3.0, 1.0 / 3.0, 0.0, 1.0},
    {0.375, 0.25, 0.0, 1.0},
};

const int kDensityGrid = 512;

// quantile() of values already in ascending order.
double sortedQuantile(const std::vector<double>& values, double p, unsigned short type) {
  const QuantileType& t = kQuantileTypes[type - 1];
  const double n = static_cast<double>(values.size());
  const double x = t.a + (n + t.b) * p - 1.0;
  // Positions outside the sample take its nearest end. A single element with
  // type 7 and an infinite p gives 0 * inf: it too takes the (only) element.
  if (!(x >= 0.0)) return values.front();
  if (x >= n - 1.0) return values.back();
  const double j = std::floor(x);
  const double g = x - j;
  const size_t i = static_cast<size_t>(j);
  if (g == 0.0) return values[i];
  return values[i] + (values[i + 1] - values[i]) * (t.c + t.d * g);
}

}  // namespace

void sortNaNLast(std::vector<double>& v) { std::sort(v.begin(), v.end(), lessNaNLast); }

double quantile(const std::vector<double>& values, double p, unsigned short type, bool sorted) {
  if (values.empty() || type < 1 || type > 9) return 0.0;
  if (std::isnan(p)) return p;
  if (sorted) return sortedQuantile(values, p, type);
  std::vector<double> copy(values);
  sortNaNLast(copy);
  return sortedQuantile(copy, p, type);
}

std::vector<double> density(std::vector<double> data, std::vector<double> points) {
  std::vector<double> result;
  if (data.empty() || points.empty()) return result;
  sortNaNLast(data);
  const double n = static_cast<double>(data.size());
  const double q75 = quantile(data, 0.75, 7, true);
  const double q25 = quantile(data, 0.25, 7, true);
  const double bw = (1.06 * (q75 - q25) / 1.34) * std::pow(n, -0.2);
  if (bw == 0.0) return result;

  const double lo = min(&data);
  const double hi = max(&data);
  const double step = (hi - lo) / (kDensityGrid - 1);
  // The grid is built by adding the step, as the stored estimates were.
  std::vector<double> grid(kDensityGrid);
  grid[0] = lo;
  for (int i = 1; i < kDensityGrid; ++i) grid[i] = grid[i - 1] + step;

  std::vector<double> dens(kDensityGrid, 0.0);
  for (int i = 0; i < kDensityGrid; ++i) {
    double acc = 0.0;
    for (double d : data) acc += (1.0 / n) * dnorm((grid[i] - d) / bw);
    dens[i] = acc;
  }
  // Rectangle-rule mass of the grid estimate. sum() skips NaN, so NaN data
  // (which makes every grid value NaN) gives a mass of 0 and an empty result.
  const double total = sum(&dens) * step;
  if (total == 0.0 || std::isnan(total)) return result;
  for (double& d : dens) d /= total;

  result.reserve(points.size());
  for (double point : points) {
    const double r = (point - lo) / step;
    if (std::isnan(r)) {
      result.push_back(NAN);
      continue;
    }
    // Clamp in double before converting, so infinite or huge points cannot
    // overflow the index; points outside the grid use its end segments.
    const int idx = static_cast<int>(std::max(-1.0, std::min(r, double(kDensityGrid))));
    const int seg = std::max(0, std::min(idx, kDensityGrid - 2));
    result.push_back(interpolate(point, grid[seg], dens[seg], grid[seg + 1], dens[seg + 1]));
  }
  return result;
}

std::vector<double> loess(const std::vector<double>* x, const std::vector<double>* y,
                          const std::vector<double>* at, double span) {
  std::vector<double> result;
  if (!at) return result;
  const std::vector<double>& xs = orEmpty(x);
  const std::vector<double>& ys = orEmpty(y);
  std::vector<LoessWindow> windows;
  loessWindows(xs, std::min(xs.size(), ys.size()), *at, span, &windows);
  loess(xs, ys, windows, &result);
  return result;
}

void loessWindows(const std::vector<double>& xs, size_t count, const std::vector<double>& at,
                  double span, std::vector<LoessWindow>* windows) {
  const int n = static_cast<int>(std::min(count, xs.size()));
  // Window size k = span * n truncated; clamped in double so that a NaN,
  // negative or huge span cannot overflow the conversion or run the window
  // past its ends (k = n - 1 already keeps the whole sample).
  double kd = span * n;
  if (!(kd >= 0.0)) kd = 0.0;
  const int k = static_cast<int>(std::min(kd, static_cast<double>(n)));

  std::vector<double> dist(static_cast<size_t>(n));
  windows->clear();
  windows->reserve(at.size());
  for (const double x0 : at) {
    for (int i = 0; i < n; ++i) dist[i] = std::fabs(xs[i] - x0);
    int lo = 0, hi = n - 1;
    while (k < hi - lo) {
      if (dist[lo] < dist[hi]) {
        --hi;
      } else if (dist[lo] > dist[hi]) {
        ++lo;
      } else {
        // Equally far (or not comparable): drop both ends.
        --hi;
        ++lo;
      }
    }
    double maxd = -1.0;
    for (int i = lo; i <= hi; ++i) maxd = std::max(maxd, dist[i]);
    windows->push_back({x0, lo, hi, maxd});
  }
}

void loess(const std::vector<double>& xs, const std::vector<double>& ys,
           const std::vector<LoessWindow>& windows, std::vector<double>* fits) {
  fits->resize(windows.size());
  for (size_t p = 0; p < windows.size(); ++p) {
    const LoessWindow& window = windows[p];
    double S = 0.0, Sx = 0.0, Sxx = 0.0, Sy = 0.0, Sxy = 0.0;
    // The fit needs two distinct x with positive weight; otherwise the design
    // is singular and rounding alone would decide the result.
    bool haveFirst = false, twoDistinct = false;
    double firstX = 0.0;
    for (int i = window.lo; i <= window.hi; ++i) {
      const double r = std::fabs(xs[i] - window.x0) / window.maxd;
      const double c = 1.0 - r * r * r;
      const double w = c * c * c;
      S += w;
      Sx += w * xs[i];
      Sxx += w * xs[i] * xs[i];
      Sy += w * ys[i];
      Sxy += w * xs[i] * ys[i];
      if (w > 0.0) {
        if (!haveFirst) {
          haveFirst = true;
          firstX = xs[i];
        } else if (xs[i] != firstX) {
          twoDistinct = true;
        }
      }
    }
    const double D = S * Sxx - Sx * Sx;
    if (!twoDistinct || D == 0.0) {
      (*fits)[p] = NAN;
      continue;
    }
    const double slope = (S * Sxy - Sx * Sy) / D;
    const double intercept = (Sxx * Sy - Sx * Sxy) / D;
    (*fits)[p] = slope * window.x0 + intercept;
  }
}

double min(const std::vector<double>* v) {
  double m = DBL_MAX;
  for (double e : orEmpty(v)) {
    if (std::isfinite(e) && e < m) m = e;
  }
  return m;
}

double max(const std::vector<double>* v) {
  double m = -DBL_MAX;
  for (double e : orEmpty(v)) {
    if (std::isfinite(e) && e > m) m = e;
  }
  return m;
}

double sum(const std::vector<double>* v) {
  double s = 0.0;
  for (double e : orEmpty(v)) {
    if (e == e) s += e;
  }
  return s;
}

double average(const std::vector<double>* v) { return average(v, 0); }

double average(const std::vector<double>* v, int start) {
  const std::vector<double>& vs = orEmpty(v);
  const size_t n = vs.size();
  // The first `start` positions count as skipped, like NaN elements.
  const size_t first = start < 0 ? 0 : std::min(static_cast<size_t>(start), n);
  const double dn = static_cast<double>(n);
  double s = 0.0;
  size_t skipped = first;
  for (size_t i = first; i < n; ++i) {
    if (vs[i] == vs[i]) {
      s += vs[i] / dn;
    } else {
      ++skipped;
    }
  }
  // Each element was divided by the full size; rescale to the valid count.
  // Without a valid element this is 0/0, NaN.
  return (s * dn) / static_cast<double>(n - skipped);
}

double sumsquares(const std::vector<double>* v) {
  double s = 0.0;
  for (double e : orEmpty(v)) {
    if (e == e) s += e * e;
  }
  return s;
}

double variance(const std::vector<double>* v) {
  const std::vector<double>& vs = orEmpty(v);
  const double m = average(&vs);
  const double n = static_cast<double>(vs.size());
  double acc = 0.0;
  size_t nans = 0;
  for (double e : vs) {
    if (e == e) {
      acc += (e - m) * (e - m) / (n - 1.0);
    } else {
      ++nans;
    }
  }
  const double valid = n - static_cast<double>(nans);
  if (valid < 1.0) return 0.0;
  return acc * n / valid;
}

double correlation(const std::vector<double>* a, const std::vector<double>* b) {
  const std::vector<double>& as = orEmpty(a);
  const std::vector<double>& bs = orEmpty(b);
  const double ma = average(&as);
  const double mb = average(&bs);
  const size_t L = std::min(as.size(), bs.size());
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (size_t i = 0; i < L; ++i) {
    if (as[i] != as[i] || bs[i] != bs[i]) continue;
    const double da = as[i] - ma, db = bs[i] - mb;
    sxx += da * da;
    syy += db * db;
    sxy += da * db;
  }
  if (sxx == 0.0 || syy == 0.0) return 0.0;
  return sxy / std::sqrt(sxx * syy);
}

double covariance(const std::vector<double>* a, const std::vector<double>* b, int start) {
  const std::vector<double>& as = orEmpty(a);
  const std::vector<double>& bs = orEmpty(b);
  if (as.empty() || bs.empty()) return 0.0;
  return covariance(as, bs, start, average(&as, start), average(&bs, start));
}

double covariance(const std::vector<double>& as, const std::vector<double>& bs, int start,
                  double ma, double mb) {
  const size_t L = std::min(as.size(), bs.size());
  if (L == 0) return 0.0;
  const size_t first = start < 0 ? 0 : std::min(static_cast<size_t>(start), L);
  double s = 0.0;
  size_t valid = 0;
  for (size_t i = first; i < L; ++i) {
    if (as[i] != as[i] || bs[i] != bs[i]) continue;
    s += (as[i] - ma) * (bs[i] - mb);
    ++valid;
  }
  if (valid < 1) return 0.0;
  return s / static_cast<double>(valid);
}

double dnorm(double x) {
  const double kSqrtTwoPi = 2.5066282746310002;  // sqrt(2 pi)
  return std::exp(-0.5 * x * x) / kSqrtTwoPi;
}

double interpolate(double x, double x1, double y1, double x2, double y2) {
  if (x1 == x2 && x != x1) return 0.0;
  const double s = (y2 - y1) / (x2 - x1);
  return s * x + (y1 - s * x1);
}
