// The samplers of MCMC and MCMC_HAARIO on the layout: the frame around the
// chain (self-test, calibration to start near the optimum, the sample file,
// MCMC's proposal matrix file, putting the values back) and the chain's link
// to the layout: scores through the evaluator, draws from the process-wide
// generator and a standard normal generator.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "analyses/covarianceMatrices.h"
#include "analyses/kOSHaarioSampler.h"
#include "analyses/kOSMCMCSampler.h"
#include "analyses/kOSSampleFile.h"
#include "analyses/kOSSamplerTarget.h"
#include "data/kOSScript.h"
#include "data/sameFile.h"
#include "evaluation/kOSCalibrationProgress.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSOscillatingErrorEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "numerics/kOSRandomNormalGenerator.h"
#include "numerics/normal.h"

namespace {

const char* const kProposalMatrixFile = "_proposal_matrix.txt";

// Whether two paths name one file, also one that does not exist yet.
bool samePath(const std::string& first, const std::string& second) {
  if (sameFile(first, second)) return true;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path one = fs::weakly_canonical(fs::absolute(first, error), error);
  if (error) return false;
  const fs::path other = fs::weakly_canonical(fs::absolute(second, error), error);
  return !error && one == other;
}

// True, after "[Error]: \"<path>\" is <why> and is not used as the sample
// file.", when path names one of files.
bool refusedAsSampleFile(const std::string& path, const std::vector<std::string>& files,
                         const char* why) {
  for (const std::string& file : files) {
    if (samePath(path, file)) {
      printf("[Error]: \"%s\" is %s and is not used as the sample file.\n", path.c_str(), why);
      return true;
    }
  }
  return false;
}

// The chain's view of the layout.
class LayoutTarget : public kOSSamplerTarget {
public:
  explicit LayoutTarget(kOSModelLayout& layout)
      : layout(layout), evaluator(*layout.evaluator()), store(*layout.parameters()) {}

  double score(const std::vector<double>& point) override {
    return evaluator.evaluate(const_cast<double*>(point.data()), static_cast<int>(point.size()));
  }
  void saveBest() override { layout.saveBestSolutionSoFar(); }
  void perParameterDraws(const std::vector<double>& means, const std::vector<double>& sds,
                         std::vector<double>& out) override {
    samplerKernel(static_cast<int>(means.size()), const_cast<double*>(means.data()), out.data(),
                  const_cast<double*>(sds.data()));
  }
  double standardNormal() override { return normal->generate(); }
  double uniform() override { return urand(); }
  void reportError(const std::string& message) override { layout.printError(message, nullptr, 1); }
  void printInstalledValues() override {
    const std::vector<std::string> names = store.namesForPlainValues();
    const std::vector<double> values = store.plainValues();
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
      printf("\t%s:\t%lf\n", names[i].c_str(), values[i]);
    }
  }

  // The generator of the multivariate proposals. Made last before the
  // chain: making it reseeds the process-wide generator.
  void makeNormalGenerator() { normal = std::make_unique<kOSRandomNormalGenerator>(0.0, 1.0, 0); }

private:
  kOSModelLayout& layout;
  kOSEvaluator& evaluator;
  kOSParameterManager& store;
  std::unique_ptr<kOSRandomNormalGenerator> normal;
};

// What both samplers do before and after their chain.
class SamplerFrame {
public:
  explicit SamplerFrame(kOSModelLayout& layout) : layout(layout) {}

  // Checks the layout and the names of the sample file and its columns,
  // opens the sample file, calibrates, writes the best files of the
  // calibration and scores the chain's starting point. False when the run
  // ends here, after its message, with nothing changed: every refusal comes
  // before the calibration, which rewrites the best files. title is the
  // first line, start the line after the calibration.
  bool begin(const char* title, const char* start, const std::string& sampleFile) {
    kOSEvaluator* evaluator = layout.evaluator();
    kOSParameterManager* store = layout.parameters();
    if (evaluator == nullptr || store == nullptr) {
      printf("[Error]: Model layout is not suitable to evaluate.\n");
      return false;
    }
    if (!layout.verify()) {
      printf("[Error]: Model layout contains defects.\n");
      return false;
    }
    if (store->numberOfParams() == 0) {
      printf("[Error]: The layout has no parameters to sample.\n");
      return false;
    }
    printf("%s", title);
    // Names that clash are refused before the calibration, so that a refused
    // run changes no file. A sample file over an input, over a file the
    // sampler writes itself or over one that every evaluation rewrites would
    // lose it or the sample: such a file cannot be opened for the sampler.
    // One that cannot be created (a folder that does not exist) is found
    // here too, not after the calibration.
    if (kOSSampleFile::refusesKeys(store->namesForPlainValues())) return false;
    if (layout.refusesToOverwrite(sampleFile, true) || isOwnFile(sampleFile) ||
        isRewrittenByEvaluations(sampleFile) || !file.open(sampleFile)) {
      printf("[Error]: Failed to open output file.\n");
      return false;
    }
    file.writeHeader(store->namesForPlainValues());
    warnWithoutLikelihood();
    srand(static_cast<unsigned>(time(nullptr)));

    saved = store->plainValues();
    layout.keepProgressOffInputs();
    printf("Initial optimization to ease burn-in.\n");
    evaluator->calibrate();
    bestScore = evaluator->evaluate();
    layout.saveBestSolutionSoFar();
    printf("%sThinning factor: %d\n", start, 5);

    startPoint = store->plainValues();
    // Thousands of scorings: single failures are shown as dashes.
    evaluator->setVerbose(false);
    startScore = evaluator->evaluate();

    const std::vector<kOSEvaluatorMethod*>& methods = evaluator->evaluatorMethods;
    logScale = !methods.empty() && methods[0] != nullptr && methods[0]->isLogScale();
    return true;
  }

  // Writes the pending rows, closes the sample file, puts the values from
  // before the calibration back and switches the evaluator's reports on;
  // then prints finished unless it is null (an early end). False when the
  // sample file could not be written whole (reported by the file).
  bool end(const char* finished) {
    const bool written = file.close();
    layout.parameters()->setPlainValues(saved);
    layout.evaluator()->setVerbose(true);
    if (finished != nullptr) printf("%s", finished);
    return written;
  }

  int parameters() const { return static_cast<int>(startPoint.size()); }

  // True, after a refusal line, when path names a file the samplers write
  // themselves: a better score or the run's end would replace a sample file
  // there, the calibration would append its progress records into the open
  // sample file, and one over the proposal matrix would empty what an import
  // reads.
  bool isOwnFile(const std::string& path) const {
    std::vector<std::string> own = {"_par_mcmc_best.txt", kProposalMatrixFile,
                                    kOSCalibrationProgress::fileName};
    for (kOSEvaluatorMethod* method : layout.evaluator()->evaluatorMethods) {
      if (method == nullptr) continue;
      for (const std::string& name : method->sampleSeriesNames()) own.push_back(name + "_best.txt");
    }
    return refusedAsSampleFile(path, own, "one of the sampler's own files");
  }

  // True, after a refusal line, when path names a file that every
  // evaluation rewrites: the debug table of an oscillating error model, or a
  // file through which a script exchanges the table or the parameters. The
  // chain's evaluations would write it over the sample.
  bool isRewrittenByEvaluations(const std::string& path) const {
    std::vector<std::string> rewritten;
    for (kOSEvaluatorMethod* method : layout.evaluator()->evaluatorMethods) {
      auto* oscillator = dynamic_cast<kOSOscillatingErrorEvaluation*>(method);
      if (oscillator != nullptr && oscillator->writesDebugFile()) {
        rewritten.push_back(kOSOscillatingErrorEvaluation::kDebugFile);
      }
    }
    for (const std::vector<kOSScript>* scripts : {&layout.preScripts, &layout.postScripts}) {
      for (const kOSScript& script : *scripts) {
        rewritten.push_back(script.exportTableNameString());
        rewritten.push_back(script.importTableNameString());
        rewritten.push_back(script.exportParametersNameString());
      }
    }
    return refusedAsSampleFile(path, rewritten, "rewritten by every evaluation");
  }

  // The chain samples a posterior only when the score is a negative log
  // likelihood. A Nash-Sutcliffe score is none: a chain on it accepts nearly
  // every proposal and drifts. Said once, however many comparisons use NS.
  void warnWithoutLikelihood() const {
    for (kOSEvaluatorMethod* method : layout.evaluator()->evaluatorMethods) {
      if (dynamic_cast<kOSNSBoxCoxEvaluation*>(method) != nullptr) {
        printf("[Warning]: A comparison is scored by NS (Nash-Sutcliffe), which is no likelihood: "
               "the chain samples no posterior and may drift.\n");
        return;
      }
    }
  }

  kOSModelLayout& layout;
  kOSSampleFile file;
  std::vector<double> saved;       // the values before the calibration
  std::vector<double> startPoint;  // the calibrated values
  double bestScore = 0.0;
  double startScore = 0.0;
  bool logScale = true;
};

}  // namespace

bool kOSModelLayout::MCMC(int iterations, int burnIn, std::string outFile, bool loadProposal) {
  SamplerFrame frame(*this);
  if (!frame.begin("Markov-chain Monte Carlo experiment.\n",
                   "Initial optimization finished.\nDoing MCMC:\n", outFile)) {
    return false;
  }
  LayoutTarget target(*this);
  kOSMCMCSampler sampler(target, frame.file, frame.parameters(), iterations, burnIn,
                         frame.logScale);
  sampler.start(frame.startPoint, frame.startScore, frame.bestScore);
  if (loadProposal) sampler.importProposal(LoadMatrix(kProposalMatrixFile));
  target.makeNormalGenerator();

  // A run stopped early (deadlock, failure bound, no covariance) keeps the
  // rows it wrote, but it is not the sample that was asked for.
  if (sampler.run() != kOSAdaptiveMetropolis::Outcome::Finished) {
    frame.end(nullptr);
    return false;
  }
  // The adapted covariance, without the scale, for a later run to start
  // from; empty when the initial period never ended and nothing was imported.
  if (!refusesToOverwrite(kProposalMatrixFile, true) &&
      !SaveMatrix(sampler.covariance(), kProposalMatrixFile)) {
    printf("[Error]: Failed to write \"%s\".\n", kProposalMatrixFile);
  }
  return frame.end("\nMCMC sampling finished.\n");
}

bool kOSModelLayout::MCMC_Haario(int iterations, int burnIn, std::string outFile) {
  SamplerFrame frame(*this);
  if (!frame.begin("Markov-chain Monte Carlo experiment (Haario's algorithm).\n",
                   "Initial optimization finished.\nDoing MCMC (Haario):\n", outFile)) {
    return false;
  }
  LayoutTarget target(*this);
  kOSHaarioSampler sampler(target, frame.file, frame.parameters(), iterations, burnIn,
                           frame.logScale);
  sampler.start(frame.startPoint, frame.startScore, frame.bestScore);
  target.makeNormalGenerator();
  const bool finished = sampler.run() == kOSAdaptiveMetropolis::Outcome::Finished;
  const bool written = frame.end(finished ? "\nMCMC_HAARIO sampling finished.\n" : nullptr);
  return finished && written;
}
