#include "app/commands.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analyses/kOSEstimateDistributions.h"
#include "app/help.h"
#include "data/Tokenize.h"
#include "evaluation/kOSEvaluator.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"

kOSModelLayout* setup = nullptr;

bool readRealParameter(const std::string& field, double* value) {
  const char* start = field.c_str();
  char* end = nullptr;
  double parsed = strtod(start, &end);
  // The whole field, not only up to an embedded zero byte, must be the number.
  if (end == start || end != start + field.size()) return false;
  // "inf", "nan" and overflowing numbers convert, but no real parameter of a
  // command means anything with them.
  if (!std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool readIntParameter(const std::string& field, int* value) {
  const char* start = field.c_str();
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(start, &end, 10);
  if (end == start || end != start + field.size()) return false;
  // Out of range for long (clamped by strtol) or for int (would wrap when
  // narrowed): either way not the number the user wrote.
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

namespace {

// Parameters 1, 2, ... of a request; parameter k is params[k - 1].
using Params = std::vector<std::string>;

// The replies of the numeric checks.
const char* const kBadFactor = "@Perturbation factor is not a valid number.\n";
const char* const kBadSampleSize = "@Sample size is not a valid number or less than 3.\n";
const char* const kBadIterations = "@Iteration count is not a valid number.\n";
const char* const kBadBurnIn = "@Burn-in length is not a valid number.\n";
const char* const kBadRounds = "@Desired rounds is not a valid number.\n";

bool readPerturbationFactor(const std::string& field, double* factor) {
  return readRealParameter(field, factor) && *factor > 0.0;
}
bool readPositiveInt(const std::string& field, int* value) {
  return readIntParameter(field, value) && *value > 0;
}
bool readNonNegativeInt(const std::string& field, int* value) {
  return readIntParameter(field, value) && *value >= 0;
}

// --- the steps of each command, run after its counts and level passed --------
// Each returns the reply. A failed check returns its own reply at once; what
// ran before it in the row has taken effect.

std::string runSteps(const Params& p) {
  if (p.size() == 2) setup->loadParameters(p[0], false);
  setup->run();
  setup->saveResults(p.back());
  return "@RUN completed.\n";
}

std::string runVestraSteps(const Params& p) {
  setup->loadParameters(p[0], true);
  setup->run();
  setup->saveResultsVESTRA(p[1]);
  return "@RUN_VESTRA completed.\n";
}

std::string calSteps(const Params& p) {
  if (p.size() == 2) setup->loadParameters(p[0], false);
  setup->calibrate();
  setup->saveParameters(p.back(), false);
  return "@CAL completed.\n";
}

std::string evalSteps(const Params& p) {
  if (p.size() == 1) setup->loadParameters(p[0], false);
  double value = setup->evaluate();
  char number[64];
  snprintf(number, sizeof number, "%g", value);
  return std::string("@EVAL returned ") + number + "\n";
}

std::string sensLocSteps(const Params& p) {
  double factor = 0.1;
  if (p.size() == 3 && !readPerturbationFactor(p[1], &factor)) return kBadFactor;
  setup->localSensitivityAnalysis(factor, p[0], p.back());
  return "@SENS_LOC completed.\n";
}

std::string sensRegSteps(const Params& p) {
  double factor = 0.0;
  if (!readPerturbationFactor(p[1], &factor)) return kBadFactor;
  int rounds = 500;
  if (p.size() == 4 && !(readIntParameter(p[3], &rounds) && rounds >= 3)) return kBadSampleSize;
  setup->regionalSensitivityAnalysis(factor, p[0], p[2], rounds);
  return "@SENS_REG completed.\n";
}

std::string confVestraSteps(const Params& p) {
  setup->furnishVESTRA(p[0]);
  return "@CONF_VESTRA completed.\n";
}

std::string infoSteps(const Params& p) {
  setup->printModelInfo(p[0]);
  return "@INFO completed.\n";
}

std::string mcmcSteps(const Params& p) {
  // The starting values are loaded before the numbers are checked, so a
  // refused request still leaves them in the parameter store.
  if (p.size() >= 4) setup->loadParameters(p[3], false);
  // The load flag is a plain C truth value: decimal, 0x hexadecimal or octal,
  // and anything without leading digits reads as 0.
  bool loadProposal = p.size() == 5 && strtol(p[4].c_str(), nullptr, 0) != 0;
  int iterations = 0;
  if (!readPositiveInt(p[1], &iterations)) return kBadIterations;
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return kBadBurnIn;
  setup->MCMC(iterations, burnIn, p[0], loadProposal);
  return "@MCMC completed.\n";
}

std::string mcmcHaarioSteps(const Params& p) {
  if (p.size() == 4) setup->loadParameters(p[3], false);
  int iterations = 0;
  if (!readPositiveInt(p[1], &iterations)) return kBadIterations;
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return kBadBurnIn;
  setup->MCMC_Haario(iterations, burnIn, p[0]);
  return "@MCMC completed.\n";
}

std::string sampleHistSteps(const Params& p) {
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return kBadBurnIn;
  // A runnable layout always has a parameter store; without one there is
  // simply no parameter to summarise.
  kOSParameterManager* store = setup->parameters();
  std::vector<std::string> names;
  if (store != nullptr) names = store->namesForPlainValues();
  // The report may not replace a file that the layout reads (the histograms
  // themselves keep it off the sample file).
  kOSEstimateDistributions(p[0], names, p[1], burnIn, [](const std::string& report) {
    return setup->refusesToOverwrite(report, true);
  });
  return "@SAMPLE_HIST completed.\n";
}

std::string runSampleSteps(const Params& p) {
  setup->runOnSample(p[0], p[1]);
  return "@RUN_SAMPLE completed.\n";
}

std::string doSeriesSteps(const Params& p) {
  int rounds = 0;
  if (!readPositiveInt(p[1], &rounds)) return kBadRounds;
  setup->runStandardSeriesOnSample(p[0], rounds, false);
  return "@DO_SERIES completed.\n";
}

std::string doPredSeriesSteps(const Params& p) {
  int rounds = 0;
  if (!readPositiveInt(p[1], &rounds)) return kBadRounds;
  setup->runStandardSeriesOnSample(p[0], rounds, true);
  return "@DO_PRED_SERIES completed.\n";
}

std::string doBestSeriesSteps(const Params& p) {
  setup->createBestSeries(p[0]);
  return "@DO_BEST_SERIES completed.\n";
}

std::string helpSteps(const Params& p) {
  printHelp(p.empty() ? std::string() : p[0]);
  return "@HELP completed.\n";
}

// The evaluator of the sequential calibrations, told whether their temporary
// results and progress records may be written: never over a file the layout
// reads.
kOSEvaluator* sequentialEvaluator() {
  kOSEvaluator* evaluator = setup->evaluator();
  evaluator->setWritesTemporaryResults(
      !setup->refusesToOverwrite(kOSEvaluator::kTemporaryResults, true));
  setup->keepProgressOffInputs();
  return evaluator;
}

std::string seqCalSteps(const Params& p) {
  sequentialEvaluator()->sequentialCalibrateParameters(p[0], setup->columnsInUse());
  setup->saveResults(p[1]);
  return "@SEQ_CAL completed.\n";
}

std::string seqInpSteps(const Params& p) {
  kOSRandomGenerator* prior = p.size() == 4 ? setup->priorForInputs(p[3]) : nullptr;
  sequentialEvaluator()->sequentialCalibrateInputs(p[0], p[1], prior);
  setup->saveResults(p[2]);
  return "@SEQ_INP completed.\n";
}

constexpr int kAnyNumber = -1;

struct CommandRow {
  const char* keyword;
  int minParams;
  int maxParams;            // kAnyNumber: no upper bound
  int level;                // validity level required; 0: not asked
  const char* notValidName; // the command named in the not-valid reply
  std::string (*steps)(const Params&);
};

// The command table, in the order in which keywords are compared.
const CommandRow kCommands[] = {
    {"RUN", 1, 2, 1, "RUN", runSteps},
    {"RUN_VESTRA", 2, 2, 1, "RUN", runVestraSteps},
    {"CAL", 1, 2, 2, "CAL", calSteps},
    {"EVAL", 0, 1, 2, "EVAL", evalSteps},
    {"SENS_LOC", 2, 3, 1, "SENS_LOC", sensLocSteps},
    {"SENS_REG", 3, 4, 1, "SENS_REG", sensRegSteps},
    {"CONF_VESTRA", 1, 1, 2, "CONF_VESTRA", confVestraSteps},
    {"INFO", 1, 1, 0, "INFO", infoSteps},
    {"MCMC", 3, 5, 2, "MCMC", mcmcSteps},
    {"MCMC_HAARIO", 3, 4, 2, "MCMC_HAARIO", mcmcHaarioSteps},
    {"SAMPLE_HIST", 3, 3, 0, "SAMPLE_HIST", sampleHistSteps},
    {"RUN_SAMPLE", 2, 2, 0, "RUN_SAMPLE", runSampleSteps},
    {"DO_SERIES", 2, 2, 0, "DO_SERIES", doSeriesSteps},
    {"DO_PRED_SERIES", 2, 2, 0, "DO_PRED_SERIES", doPredSeriesSteps},
    {"DO_BEST_SERIES", 1, 1, 0, "DO_BEST_SERIES", doBestSeriesSteps},
    {"HELP", 0, kAnyNumber, 0, "HELP", helpSteps},
    {"SEQ_CAL", 2, 2, 2, "SEQ_CAL", seqCalSteps},
    {"SEQ_INP", 3, 4, 2, "SEQ_INP", seqInpSteps},
};

}  // namespace

std::string processcmd(std::string request) {
  // The reply to anything that is not a well-formed request quotes the request
  // exactly as received, its line feed included.
  const std::string notUnderstood = "@I don't understand your command (\"" + request + "\")\n";

  if (request.size() < 2 || request.front() != '@' || request.back() != '\n') return notUnderstood;

  // Empty fields cannot arise: "@RUN||out.txt" has the fields RUN and out.txt.
  // Nothing is trimmed, so a carriage return before the line feed stays part
  // of the last field.
  std::vector<std::string> fields;
  Tokenize(request.substr(1, request.size() - 2), fields, "|");
  const std::string keyword = fields.empty() ? std::string() : fields[0];
  const Params params(fields.empty() ? fields.end() : fields.begin() + 1, fields.end());
  const int count = static_cast<int>(params.size());

  for (const CommandRow& row : kCommands) {
    if (keyword != row.keyword) continue;
    if (count < row.minParams || (row.maxParams != kAnyNumber && count > row.maxParams)) {
      return notUnderstood;
    }
    if (row.level > 0) {
      assert(setup != nullptr);
      if (setup->validity() < row.level) {
        return std::string("@Model layout is not valid for ") + row.notValidName + ".\n";
      }
    }
    assert(setup != nullptr || row.steps == helpSteps);
    if (setup != nullptr) setup->beginCommand();
    return row.steps(params);
  }
  return notUnderstood;
}
