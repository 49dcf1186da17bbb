// A chain of an adaptive Metropolis sampler on a scripted target, writing
// its sample file in a temporary directory: the fixture of the samplers'
// chain tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analyses/kOSAdaptiveMetropolis.h"
#include "analyses/kOSSampleFile.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"
#include "ScriptedTarget.h"

namespace samplerchain {

// Scores are constant unless a test says otherwise, so every proposal has
// acceptance probability 1 and the uniform draws alone decide: 0.5 accepts,
// 1.0 rejects.
constexpr double kAccept = 0.5;
constexpr double kReject = 1.0;

template <typename Sampler>
class SamplerChain : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(file.open("s.txt"));
  }

  // Back to an empty sample file and a fresh target, for the next case of a
  // table.
  void fresh() {
    sampler.reset();
    file.close();
    ASSERT_TRUE(file.open("s.txt"));
    target = ScriptedTarget();
    printed.clear();
  }

  // A chain of start.size() parameters starting at start with score 1.0.
  Sampler& chain(std::vector<double> start, int iterations, int burnIn, bool logScale = true,
                 double startScore = 1.0, double best = 1.0) {
    std::vector<std::string> names;
    for (size_t i = 0; i < start.size(); ++i) names.push_back("p" + std::to_string(i));
    file.writeHeader(names);
    sampler = std::make_unique<Sampler>(target, file, static_cast<int>(start.size()), iterations,
                                        burnIn, logScale);
    sampler->start(start, startScore, best);
    return *sampler;
  }

  kOSAdaptiveMetropolis::Outcome run() {
    StdoutCapture capture;
    kOSAdaptiveMetropolis::Outcome outcome = sampler->run();
    printed = capture.release();
    file.close();
    return outcome;
  }

  // The data rows of the sample file.
  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    const std::string text = readFile("s.txt");
    size_t begin = text.find('\n') + 1;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
  }

  bool printedHas(const std::string& text) const { return printed.find(text) != std::string::npos; }

  ScriptedTarget target;
  kOSSampleFile file;
  std::unique_ptr<Sampler> sampler;
  std::string printed;
};

}  // namespace samplerchain
