// The variance analysis of the regional sensitivity test (SENS_REG): from the
// parameter draws of the successful runs and the target column each run
// produced, per data row the total variance of the target over the runs and,
// for each parameter, the variance of the target's main-effect curve over
// that parameter.
//
// The main-effect curve of parameter i at a row is a local linear fit
// (loess, span 0.25) of the target values on the draws of i, evaluated at K
// class points: the type-7 quantiles of i's draws at (q + 0.5) / K,
// K = floor(sqrt(S)) + 1 for S runs. Its variance over the class points is
// the part of the target's variance that i explains on its own; the layout's
// analysis reports sqrt(S_i / VAR) per row.
//
// The layout's analysis makes the draws and runs the layout; this class sees
// only numbers, so tests can hand it fixed draws and outputs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class kOSRandomGenerator;

class kOSRegionalSensitivity {
public:
  // draws[i][k] is parameter i in run k and outputs[k * rows + r] the target
  // at row r in run k, for the runs k = 0 .. runs - 1 (every draws[i] holds
  // runs values, outputs runs * rows). Without runs every variance is 0.
  kOSRegionalSensitivity(const std::vector<std::vector<double>>& draws,
                         const std::vector<double>& outputs, int runs, int rows);

  // K, the number of class points of every parameter.
  int classCount() const { return classes_; }
  const std::vector<double>& classPoints(int i) const {
    return classPoints_[static_cast<size_t>(i)];
  }
  // VAR: the sample variance of the target over the runs, per row.
  const std::vector<double>& totalVariance() const { return totalVariance_; }
  // S_i: the variance of parameter i's main-effect curve, per row.
  const std::vector<double>& mainEffectVariance(int i) const {
    return mainEffects_[static_cast<size_t>(i)];
  }

  // The report of the analysis: ranks and correlations of the S_i, then per
  // row the time, VAR and each parameter's index sqrt(S_i / VAR), which is
  // 0 where VAR is exactly 0 (the target did not vary). names are the
  // parameters' in the order of the draws, time the time column's values.
  void writeReport(std::FILE* out, const std::string& target, double factor,
                   const std::vector<std::string>& names, const std::string& timeName,
                   const std::vector<double>* time) const;

  // Test seam: the draws of every later analysis come from this seed, not
  // from the clock, until unfixSeed().
  static void fixSeed(unsigned seed);
  static void unfixSeed();
  // Gives the analysis's generator the fixed seed when a test set one; the
  // program's generator keeps the clock seed it was made with.
  static void seedDraws(kOSRandomGenerator& generator);

private:
  int classes_;
  std::vector<std::vector<double>> classPoints_;
  std::vector<double> totalVariance_;
  std::vector<std::vector<double>> mainEffects_;

  static bool seedFixed;
  static unsigned fixedSeed;
};
