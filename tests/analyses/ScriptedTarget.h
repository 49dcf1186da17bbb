// A sampler target whose scores and draws the test scripts, call by call, and
// which counts what the chain asked of it.
#pragma once

#include <cfloat>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analyses/kOSSamplerTarget.h"

class ScriptedTarget : public kOSSamplerTarget {
public:
  // Score of the call-th evaluation (counting from 0) of point.
  std::function<double(long call, const std::vector<double>& point)> scoreOf =
      [](long, const std::vector<double>&) { return 1.0; };
  // The call-th uniform draw.
  std::function<double(long call)> uniformOf = [](long) { return 0.5; };
  // The standard deviate of parameter i in the call-th per-parameter draw
  // (the draw is mean + sd * deviate). Unset: a fixed pseudo-random sequence.
  std::function<double(long call, int i)> deviateOf;
  // The call-th standard normal draw. Unset: the same sequence.
  std::function<double(long call)> normalOf;

  double score(const std::vector<double>& point) override {
    installed = point;
    return scoreOf(scores++, point);
  }
  void saveBest() override { bestSaves.push_back(installed); }
  void perParameterDraws(const std::vector<double>& means, const std::vector<double>& sds,
                         std::vector<double>& out) override {
    for (size_t i = 0; i < means.size(); ++i) {
      const double deviate =
          deviateOf ? deviateOf(perParameter, static_cast<int>(i)) : noise(engine);
      out[i] = means[i] + sds[i] * deviate;
    }
    ++perParameter;
  }
  double standardNormal() override {
    const long call = normals++;
    return normalOf ? normalOf(call) : noise(engine);
  }
  double uniform() override { return uniformOf(uniforms++); }
  void reportError(const std::string& message) override { errors.push_back(message); }
  void printInstalledValues() override {
    for (size_t i = 0; i < installed.size(); ++i) printf("\tp%zu:\t%lf\n", i, installed[i]);
  }

  long scores = 0;
  long uniforms = 0;
  long perParameter = 0;
  long normals = 0;
  std::vector<double> installed;                // the point scored last
  std::vector<std::vector<double>> bestSaves;   // the point at each saveBest
  std::vector<std::string> errors;

private:
  std::mt19937 engine{20240611u};
  std::normal_distribution<double> noise{0.0, 1.0};
};
