// Oscillating error model: the residual between the modelled and the measured
// column is taken as the position of a driven, damped mass-spring oscillator
// (mass m, damping c, stiffness k). Velocity and acceleration come from finite
// differences over the measured rows, the force ("kick") the oscillator needs
// for the observed motion follows from them, and the kicks, divided by the
// value of a driver column two measured rows back, are scored as normal with
// standard deviation sigma. Raw values: no Box-Cox transform, no Jacobian.
//
// Settings, read in this order: "m" (1), "c" (0.5), "k" (1), "sigma" (1) and
// the driver column's name "driver" (static only; without such a column the
// driver value is 1). m, c, k or sigma not above 0 scores DBL_MAX.
//
// Every evaluation rewrites the debug table "eval_debug.txt" in the working
// directory with the quantities of each scored row; the score never depends
// on it. When it cannot be written, one warning per object says so. A layout
// that reads a file of that name turns the table off (setWritesDebugFile).
//
// Sample series, each named by its prefix and the modelled column: "Y_" the
// simulation, "YP_" the measurements where there are any and elsewhere the
// simulation plus the oscillator, continued from the last measured deviation
// and driven by random forcing scaled by the driver and sigma.
#pragma once

#include <string>

#include "evaluation/kOSEvaluatorMethod.h"
#include "numerics/kOSRandomNormalGenerator.h"

class kOSOscillatingErrorEvaluation : public kOSEvaluatorMethod {
public:
  // The debug table's name, in the working directory.
  static const char* const kDebugFile;

  // Makes the model's own normal distribution (0, 1), which seeds it from the
  // clock and reseeds the process-wide generator; no driver column.
  kOSOscillatingErrorEvaluation();
  ~kOSOscillatingErrorEvaluation() override;

  void setParams(std::multimap<std::string, std::string> settings) override;
  bool wantsMapParams() override;
  void initDefaultParams() override;
  bool isLogScale() override;
  bool priorsApply() override;
  std::vector<std::string> sampleSeriesNames() override;
  void createSampleSeries(std::map<std::string, std::vector<double>>* series) override;
  std::string driverColumn() const override { return driver; }
  double evaluate(int from, int to) override;

  // Whether evaluations write the debug table (on unless turned off).
  void setWritesDebugFile(bool on) { debugFileOn = on; }
  bool writesDebugFile() const { return debugFileOn; }

  kOSRandomNormalGenerator normalDistribution;
  double c;
  double k;
  double sigma;
  std::string driver;
  double* driverPort;
  double m;

private:
  // The port of the driver column, looked up again at every call (null when
  // the table has no such column: driver value 1).
  void findDriver();
  double driverValue() const { return driverPort != nullptr ? *driverPort : 1.0; }
  // Whether the series can be simulated at all: a positive mass, and a
  // number of sub-steps that is a number within int for every row without
  // a measurement (with the largest sub-step hmax).
  bool seriesCanBeSimulated(const double* time, double hmax);

  bool debugFileOn;
  // Whether the warning about an unwritable debug table was printed.
  bool debugFileWarned;
};
