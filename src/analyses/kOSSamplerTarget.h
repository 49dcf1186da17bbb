// What an adaptive Metropolis sampler needs from outside its chain: a score
// for a point, the best-solution files, its random sources and two kinds of
// message. The layout's samplers score through the evaluator and draw from
// the process-wide generator and a standard normal generator seeded from the
// clock; tests script scores and draws instead.
#pragma once

#include <string>
#include <vector>

class kOSSamplerTarget {
public:
  virtual ~kOSSamplerTarget() = default;

  // Installs point as the parameter values and scores it: the value to be
  // minimised, DBL_MAX when the evaluation failed.
  virtual double score(const std::vector<double>& point) = 0;
  // Writes the best-solution files for the point scored last.
  virtual void saveBest() = 0;

  // out[i]: an independent normal draw with mean means[i] and standard
  // deviation sds[i] (the mean itself for a deviation of 0). out has the
  // size of means.
  virtual void perParameterDraws(const std::vector<double>& means, const std::vector<double>& sds,
                                 std::vector<double>& out) = 0;
  // One standard normal draw for the multivariate proposals.
  virtual double standardNormal() = 0;
  // One uniform draw on [0, 1) for the acceptance test.
  virtual double uniform() = 0;

  // An error line "[Error]: <message>".
  virtual void reportError(const std::string& message) = 0;
  // One line "\t<literal key>:\t<value>" per parameter, with the values
  // installed last.
  virtual void printInstalledValues() = 0;
};
