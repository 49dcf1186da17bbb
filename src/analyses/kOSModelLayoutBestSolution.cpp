// The best-solution files: what the samplers write whenever they find a
// better score, and DO_BEST_SERIES once.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSOutputFile.h"
#include "layout/kOSModelLayout.h"

namespace {

// One value per line, "%lf". False when the file cannot be written whole
// (the earlier file then stays).
bool writeSeries(const std::string& path, const std::vector<double>& values) {
  kOSOutputFile out(path);
  if (!out.open()) return false;
  for (double value : values) std::fprintf(out.stream(), "%lf\n", value);
  return out.commit();
}

}  // namespace

bool kOSModelLayout::saveBestSolutionSoFar() {
  bool complete = saveParameters("_par_mcmc_best.txt", false);

  // The names first, in layout order; then one map that every error model
  // fills in turn, so a name that two models announce holds the later
  // model's series.
  std::vector<std::string> names;
  for (kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method == nullptr) continue;
    for (const std::string& name : method->sampleSeriesNames()) names.push_back(name);
  }
  std::map<std::string, std::vector<double>> series;
  for (kOSEvaluatorMethod* method : evaluatorMethods) {
    if (method != nullptr) method->createSampleSeries(&series);
  }

  std::set<std::string> written;
  for (const std::string& name : names) {
    if (!written.insert(name).second) continue;
    const std::string path = name + "_best.txt";
    if (refusesToOverwrite(path, true)) {
      complete = false;
      continue;
    }
    // A name that no model filled gives an empty file.
    if (!writeSeries(path, series[name])) {
      std::printf("[Error]: Failed to write \"%s\".\n", path.c_str());
      complete = false;
    }
  }
  return complete;
}
