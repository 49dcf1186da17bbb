#include "evaluation/NelderMead.h"

#include <cmath>
#include <cstdio>

#include "evaluation/kOSCalibrationProgress.h"

namespace {

// Coefficients of the simplex moves and the relative size of the probes and
// of a restarted simplex.
const double kReflection = 1.0;
const double kExpansion = 2.0;
const double kContraction = 0.5;
const double kProbe = 0.001;

// The first index of the lowest (highest) value; NaN values are never chosen
// over a number that comes first.
int lowestIndex(const std::vector<double>& y) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(y.size()); ++i)
    if (y[i] < y[best]) best = i;
  return best;
}

int highestIndex(const std::vector<double>& y) {
  int worst = 0;
  for (int i = 1; i < static_cast<int>(y.size()); ++i)
    if (y[i] > y[worst]) worst = i;
  return worst;
}

}  // namespace

void nelderMeadMinimize(const kOSObjective& f, int n, double* start, double* xmin, double* ynewlo,
                        double reqmin, const double* step, int konvge, int kcount, int* icount,
                        int* numres, int* ifault) {
  // A NaN tolerance is refused too: no test could ever pass it.
  if (!(reqmin > 0.0) || n < 1 || konvge < 1) {
    *ifault = 1;
    return;
  }

  const int vertices = n + 1;
  std::vector<std::vector<double>> p(vertices, std::vector<double>(n));  // vertex j is p[j]
  std::vector<double> y(vertices);
  std::vector<double> centroid(n), reflected(n), trial(n);

  *icount = 0;
  *numres = 0;
  int jcount = konvge;
  double multiplier = 1.0;
  const double rq = reqmin * n;

  auto score = [&](const double* x) {
    ++*icount;
    return f(x, n);
  };
  auto replaceWorst = [&](int ihi, const std::vector<double>& point, double value) {
    p[ihi] = point;
    y[ihi] = value;
  };

  for (;;) {
    // The simplex: the start point last, each other vertex one step away
    // along its own coordinate.
    for (int i = 0; i < n; ++i) p[n][i] = start[i];
    y[n] = score(start);
    for (int j = 0; j < n; ++j) {
      const double saved = start[j];
      start[j] = saved + multiplier * step[j];
      for (int i = 0; i < n; ++i) p[j][i] = start[i];
      y[j] = score(start);
      start[j] = saved;
    }

    int ilo = lowestIndex(y);
    double ylo = y[ilo];

    while (*icount < kcount) {
      const int ihi = highestIndex(y);
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < vertices; ++j) sum += p[j][i];
        sum -= p[ihi][i];
        centroid[i] = sum / n;
      }

      for (int i = 0; i < n; ++i)
        reflected[i] = centroid[i] + kReflection * (centroid[i] - p[ihi][i]);
      const double yr = score(reflected.data());

      if (yr < ylo) {
        // The reflection beat the best vertex: try going twice as far.
        for (int i = 0; i < n; ++i) trial[i] = centroid[i] + kExpansion * (reflected[i] - centroid[i]);
        const double ye = score(trial.data());
        if (ye <= yr)
          replaceWorst(ihi, trial, ye);
        else
          replaceWorst(ihi, reflected, yr);
      } else {
        int above = 0;
        for (int j = 0; j < vertices; ++j)
          if (yr < y[j]) ++above;

        if (above >= 2) {
          // Better than at least two vertices: keep the reflection.
          replaceWorst(ihi, reflected, yr);
        } else if (above == 0) {
          // Worse than every vertex: contract towards the worst vertex, and
          // when even that fails, shrink the whole simplex onto the best one.
          for (int i = 0; i < n; ++i) trial[i] = centroid[i] + kContraction * (p[ihi][i] - centroid[i]);
          const double yk = score(trial.data());
          if (yk > y[ihi]) {
            for (int j = 0; j < vertices; ++j) {
              for (int i = 0; i < n; ++i) p[j][i] = (p[j][i] + p[ilo][i]) / 2.0;
              y[j] = score(p[j].data());
            }
            ilo = lowestIndex(y);
            ylo = y[ilo];
            continue;
          }
          replaceWorst(ihi, trial, yk);
        } else {
          // Better than the worst vertex only: contract on the reflected side.
          for (int i = 0; i < n; ++i) trial[i] = centroid[i] + kContraction * (reflected[i] - centroid[i]);
          const double yk = score(trial.data());
          if (yk <= yr)
            replaceWorst(ihi, trial, yk);
          else
            replaceWorst(ihi, reflected, yr);
        }
      }

      if (y[ihi] < ylo) {
        ylo = y[ihi];
        ilo = ihi;
      }

      if (--jcount > 0) continue;
      if (*icount <= kcount) {
        jcount = konvge;
        double sum = 0.0;
        for (int j = 0; j < vertices; ++j) sum += y[j];
        const double mean = sum / vertices;
        double spread = 0.0;
        for (int j = 0; j < vertices; ++j) spread += (y[j] - mean) * (y[j] - mean);
        if (spread <= rq) break;
      }
    }

    for (int i = 0; i < n; ++i) xmin[i] = p[ilo][i];
    *ynewlo = ylo;

    if (*icount > kcount) {
      *ifault = 2;
      return;
    }

    // A converged simplex can sit on a ridge: probe a small step either way
    // along each coordinate, and restart from the first probe that is lower.
    *ifault = 0;
    for (int i = 0; i < n; ++i) {
      const double d = kProbe * step[i];
      xmin[i] += d;
      if (score(xmin) < *ynewlo) {
        *ifault = 2;
        break;
      }
      xmin[i] = xmin[i] - d - d;
      if (score(xmin) < *ynewlo) {
        *ifault = 2;
        break;
      }
      xmin[i] += d;
    }
    if (*ifault == 0) return;

    for (int i = 0; i < n; ++i) start[i] = xmin[i];
    multiplier = kProbe;
    ++*numres;
  }
}

std::vector<double> simplexPhase(const kOSObjective& f,
                                 const std::function<void(const std::vector<double>&)>& install,
                                 const std::vector<std::string>& names, std::vector<double> start,
                                 double tolerance, int maxRounds) {
  // Fixed settings of every round: moves between convergence tests, the
  // evaluation budget, the first step relative to a value, the step of a
  // value of exactly 0 and the shrinking of the steps from round to round.
  const int konvge = 10;
  const int kcount = 100;
  const double stepDivisor = 5.0;
  const double stepOfZero = 0.1;
  const double scaleDecay = 0.99;

  std::printf("Nelder-Mead Simplex Optimization...\n");
  const int n = static_cast<int>(start.size());
  std::vector<double> x = start;
  std::vector<double> roundStart(n), step(n), xmin(n);
  std::vector<double> previous;
  double yPrevious = 0.0;
  double scale = 1.0;

  for (int round = 0; round < maxRounds; ++round) {
    for (int i = 0; i < n; ++i) {
      roundStart[i] = x[i];
      step[i] = scale * (x[i] == 0.0 ? stepOfZero : x[i]) / stepDivisor;
    }
    double y = 0.0;
    int icount = 0, numres = 0, ifault = 0;
    nelderMeadMinimize(f, n, roundStart.data(), xmin.data(), &y, tolerance, step.data(), konvge,
                       kcount, &icount, &numres, &ifault);
    if (ifault == 1) {
      std::printf(
          "[Error]: Nelder-Mead simplex refused its input (tolerance %g, %d parameters); values "
          "kept.\n",
          tolerance, n);
      break;
    }

    x = xmin;
    scale *= scaleDecay;
    install(x);
    std::printf("[%0.6g]\n", y);
    kOSCalibrationProgress::append("simplex", round, names, x.data(), n, y);

    if (round >= 1) {
      if (y > yPrevious) {
        // A round that ends higher than the one before (a score that is not
        // reproducible, such as one fed by external scripts) must not leave
        // its worse point behind.
        install(previous);
        x = previous;
        break;
      }
      if (std::fabs(y - yPrevious) < tolerance) break;
    }
    yPrevious = y;
    previous = x;
  }
  return x;
}
