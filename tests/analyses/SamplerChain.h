// A chain of an adaptive Metropolis sampler on a scripted target, writing
// its sample file in a temporary directory: the fixture of the samplers'
// chain tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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

// A first window: accepted of its evaluations accepted; factor the widths'
// factor; whether it ends the initial period; the rate its statistics line
// and the rows after it show.
struct FirstWindowCase {
  int accepted;
  double factor;
  bool periodEnds;
  const char* statistics;
};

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

  // One chain whose first window of window evaluations lies in the burn-in
  // (window steps), one row after it; the first c.accepted proposals are
  // taken. Checks the period, the widths, the lines and the rows' rates.
  Sampler& firstWindow(const FirstWindowCase& c, int window) {
    fresh();
    target.uniformOf = [&c](long call) { return call < c.accepted ? kAccept : kReject; };
    const int burnInRows = window / 5;
    Sampler& result = chain({120.0}, burnInRows + 1, burnInRows);
    EXPECT_EQ(run(), kOSAdaptiveMetropolis::Outcome::Finished);
    EXPECT_EQ(target.scores, window + 5);
    EXPECT_EQ(result.inInitialPeriod(), !c.periodEnds);
    EXPECT_DOUBLE_EQ(result.proposalWidths()[0], 10.0 * c.factor);
    EXPECT_EQ(printedHas("\n\n*** INITIAL SCALING PERIOD IS OVER. ***\n\n"), c.periodEnds);
    char adjusting[80];
    snprintf(adjusting, sizeof adjusting, "\n*** Adjusting initial proposal width (to %lf) ***\n",
             c.factor);
    EXPECT_EQ(printedHas(adjusting), !c.periodEnds) << printed;
    EXPECT_TRUE(printedHas("\n*** Last " + std::to_string(window) +
                           " rounds acception statistics: " + c.statistics + " ***\n"))
        << printed;
    // The rows written after the window carry its rate.
    const std::vector<std::string> lines = rows();
    EXPECT_EQ(lines.size(), static_cast<size_t>(burnInRows) + 1);
    if (lines.size() == static_cast<size_t>(burnInRows) + 1) {
      EXPECT_EQ(lines[burnInRows - 1].substr(lines[burnInRows - 1].rfind('\t') + 1), "0%");
      EXPECT_EQ(lines[burnInRows].substr(lines[burnInRows].rfind('\t') + 1), c.statistics);
    }
    return result;
  }

  ScriptedTarget target;
  kOSSampleFile file;
  std::unique_ptr<Sampler> sampler;
  std::string printed;
};

}  // namespace samplerchain
