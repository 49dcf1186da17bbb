// The sampler fixtures M and M2, loaded in this process and driven through
// the command interpreter, and the columns of the sample files they write.
//
// M: one oecd_308_A model without exchange with the sediment (no diffusion),
// so the parent in water decays as Pw = Pw@0 * exp(-0.3 t); measured at
// t = 1..5 with a normal error model of sigma 2; the parameter store holds
// only Pw@0 (id m1). EVAL gives 8.56356; with its flat prior the posterior of
// Pw@0 is normal. M2 also samples kwpm. The layouts are in SamplerLayouts.h,
// the posteriors in tests/reference/mcmc_posterior.txt (mcmc_posterior.py).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/LayoutCommandTest.h"
#include "SamplerLayouts.h"

namespace samplerfixtures {

// A working directory with the shipped plug-ins, the data and one loaded
// layout, which the commands of the process (setup) work on.
class SamplerCommand : public LayoutCommandTest {
protected:
  void load(const std::string& layout) {
    // Once: a plug-in must not be replaced under the layout that runs it.
    if (!fileExists("models")) installPlugins({"sediment_a"});
    writeFile("data.txt", kData);
    loadLayout(layout);
  }

  bool printedHas(const std::string& text) const {
    return printed_.find(text) != std::string::npos;
  }

  std::vector<double> values() { return setup->parameters()->plainValues(); }

  // The lines of a text file.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  // The tab-separated fields of a line.
  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    size_t begin = 0;
    for (size_t end; (end = line.find('\t', begin)) != std::string::npos; begin = end + 1) {
      result.push_back(line.substr(begin, end - begin));
    }
    result.push_back(line.substr(begin));
    return result;
  }

  // The named columns of the sample file's rows after the burn-in.
  std::map<std::string, std::vector<double>> sampledAfterBurnIn(const std::string& file) {
    std::map<std::string, std::vector<double>> columns;
    const std::vector<std::string> all = lines(readFile(file));
    if (all.empty()) return columns;
    const std::vector<std::string> names = fields(all[0]);
    size_t burnIn = 0;
    while (burnIn < names.size() && names[burnIn] != "burn_in") ++burnIn;
    for (size_t r = 1; r < all.size(); ++r) {
      const std::vector<std::string> row = fields(all[r]);
      if (row.size() != names.size() || row[burnIn] != "1") continue;
      for (size_t c = 0; c < names.size(); ++c) columns[names[c]].push_back(std::stod(row[c]));
    }
    return columns;
  }
};

// Mean, standard deviation (divisor n - 1) and correlation of sample columns.
inline double mean(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v;
  return sum / x.size();
}
inline double sd(const std::vector<double>& x) {
  const double m = mean(x);
  double sum = 0;
  for (double v : x) sum += (v - m) * (v - m);
  return std::sqrt(sum / (x.size() - 1));
}
inline double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const double mx = mean(x), my = mean(y);
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace samplerfixtures
