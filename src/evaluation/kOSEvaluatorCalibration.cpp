// The calibration members of kOSEvaluator: the optimisers themselves live in
// evaluation/NelderMead.h and evaluation/ParticleSwarm.h and run here on the
// evaluator's score.
#include "evaluation/kOSEvaluator.h"

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "evaluation/NelderMead.h"
#include "evaluation/ParticleSwarm.h"
#include "evaluation/kOSCalibrationProgress.h"
#include "kernel/kOSParameterManager.h"

namespace {

// The evaluator's score as an objective: installs the point as the store's
// plain values and runs one simulation (evaluate only reads the values).
kOSObjective scoreOf(kOSEvaluator* evaluator) {
  return [evaluator](const double* x, int n) {
    return evaluator->evaluate(const_cast<double*>(x), n);
  };
}

}  // namespace

void kOSEvaluator::NelderMead(int n, double* start, double* xmin, double* ynewlo, double reqmin,
                              double* step, int konvge, int kcount, int* icount, int* numres,
                              int* ifault) {
  nelderMeadMinimize(scoreOf(this), n, start, xmin, ynewlo, reqmin, step, konvge, kcount, icount,
                     numres, ifault);
}

bool kOSEvaluator::calibrate() {
  kOSParameterManager* store = parameterManager;
  if (!store) {
    // Only an evaluator built by hand lacks a store; there is nothing to move.
    std::printf("[Error]: Evaluator was misconfigured.\n");
    verbose = true;
    return false;
  }
  const std::vector<std::string> names = store->namesForPlainValues();
  const std::vector<double> start = store->plainValues();
  trialsScored = 0;
  verbose = false;
  const kOSCalibrationProgress::Pause records(!writesProgress);

  if (particleSwarmActive) {
    std::printf("Particle Swarm Optimization...\n");
    const std::vector<double> best = kOSParticleSwarmOptimize(
        this, calibrationBounds(*store), particleSwarmSize, particleSwarmMaxRounds,
        particleSwarmIdleRounds);
    // An empty result (the swarm refused) changes nothing.
    store->setPlainValues(best);
    std::printf("Ready\n");
  }

  if (nelderMeadActive) {
    simplexPhase(
        scoreOf(this), [store](const std::vector<double>& x) { store->setPlainValues(x); }, names,
        store->plainValues(), nelderMeadTolerance, nelderMeadMaxRounds);
  }

  // Every trial failed: the point left installed is no better than the
  // start, and saving it as a result would pass it off as one.
  const bool everyTrialFailed = trialsScored > 0 && !(lowestTrialScore < DBL_MAX);
  if (everyTrialFailed) {
    std::printf(
        "[Error]: Calibration found no parameter set that could be evaluated; starting values "
        "kept.\n");
    store->setPlainValues(start);
  }
  // An optimizer asked to run that ran no trial refused its input (no
  // parameter, a range that is no finite number) and said so: nothing was
  // calibrated.
  const bool trialsAsked = particleSwarmActive || (nelderMeadActive && nelderMeadMaxRounds > 0);
  verbose = true;
  return !everyTrialFailed && !(trialsAsked && trialsScored == 0);
}
