#include "app/commands.h"

#include <cassert>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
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
// Each returns the reply and whether the request was carried out. A failed
// check returns its own reply at once; what ran before it in the row has
// taken effect. An operation that fails has said why on the console; the
// reply then says that the command failed. A parameter file that cannot be
// loaded stops the command there: nothing runs on values that are not the
// file's, and no output is written.

struct Reply {
  std::string text;
  bool carriedOut;
};

// "@<keyword> completed." or "@<keyword> failed.".
Reply finished(const char* keyword, bool carriedOut) {
  return {std::string("@") + keyword + (carriedOut ? " completed.\n" : " failed.\n"), carriedOut};
}

// The reply of a numeric check that failed.
Reply refused(const char* reply) { return {reply, false}; }

Reply runSteps(const Params& p) {
  if (p.size() == 2 && !setup->loadParameters(p[0], false)) return finished("RUN", false);
  const bool solved = setup->run();
  // Written also after a simulation that did not solve: the table shows
  // where it went wrong.
  const bool saved = setup->saveResults(p.back());
  return finished("RUN", solved && saved);
}

Reply runVestraSteps(const Params& p) {
  if (!setup->loadParameters(p[0], true)) return finished("RUN_VESTRA", false);
  const bool solved = setup->run();
  const bool saved = setup->saveResultsVESTRA(p[1]);
  return finished("RUN_VESTRA", solved && saved);
}

Reply calSteps(const Params& p) {
  if (p.size() == 2 && !setup->loadParameters(p[0], false)) return finished("CAL", false);
  // A calibration that scored no trial saves the starting values it kept.
  const bool calibrated = setup->calibrate();
  const bool saved = setup->saveParameters(p.back(), false);
  return finished("CAL", calibrated && saved);
}

Reply evalSteps(const Params& p) {
  // Parameters that were never loaded get the score of a failed evaluation,
  // not the score of whatever the store held.
  double value = DBL_MAX;
  if (p.empty() || setup->loadParameters(p[0], false)) value = setup->evaluate();
  char number[64];
  snprintf(number, sizeof number, "%g", value);
  return {std::string("@EVAL returned ") + number + "\n", std::isfinite(value) && value != DBL_MAX};
}

Reply sensLocSteps(const Params& p) {
  double factor = 0.1;
  if (p.size() == 3 && !readPerturbationFactor(p[1], &factor)) return refused(kBadFactor);
  return finished("SENS_LOC", setup->localSensitivityAnalysis(factor, p[0], p.back()));
}

Reply sensRegSteps(const Params& p) {
  double factor = 0.0;
  if (!readPerturbationFactor(p[1], &factor)) return refused(kBadFactor);
  int rounds = 500;
  if (p.size() == 4 && !(readIntParameter(p[3], &rounds) && rounds >= 3)) {
    return refused(kBadSampleSize);
  }
  return finished("SENS_REG", setup->regionalSensitivityAnalysis(factor, p[0], p[2], rounds));
}

Reply confVestraSteps(const Params& p) {
  return finished("CONF_VESTRA", setup->furnishVESTRA(p[0]));
}

Reply infoSteps(const Params& p) { return finished("INFO", setup->printModelInfo(p[0])); }

Reply mcmcSteps(const Params& p) {
  // The starting values are loaded before the numbers are checked, so a
  // refused request still leaves them in the parameter store.
  if (p.size() >= 4 && !setup->loadParameters(p[3], false)) return finished("MCMC", false);
  // The load flag is a plain C truth value: decimal, 0x hexadecimal or octal,
  // and anything without leading digits reads as 0.
  bool loadProposal = p.size() == 5 && strtol(p[4].c_str(), nullptr, 0) != 0;
  int iterations = 0;
  if (!readPositiveInt(p[1], &iterations)) return refused(kBadIterations);
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return refused(kBadBurnIn);
  return finished("MCMC", setup->MCMC(iterations, burnIn, p[0], loadProposal));
}

// Replies with the text of MCMC.
Reply mcmcHaarioSteps(const Params& p) {
  if (p.size() == 4 && !setup->loadParameters(p[3], false)) return finished("MCMC", false);
  int iterations = 0;
  if (!readPositiveInt(p[1], &iterations)) return refused(kBadIterations);
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return refused(kBadBurnIn);
  return finished("MCMC", setup->MCMC_Haario(iterations, burnIn, p[0]));
}

Reply sampleHistSteps(const Params& p) {
  int burnIn = 0;
  if (!readNonNegativeInt(p[2], &burnIn)) return refused(kBadBurnIn);
  // A runnable layout always has a parameter store; without one there is
  // simply no parameter to summarise.
  kOSParameterManager* store = setup->parameters();
  std::vector<std::string> names;
  if (store != nullptr) names = store->namesForPlainValues();
  // The report may not replace a file that the layout reads (the histograms
  // themselves keep it off the sample file).
  const bool written =
      kOSEstimateDistributions(p[0], names, p[1], burnIn, [](const std::string& report) {
        return setup->refusesToOverwrite(report, true);
      });
  return finished("SAMPLE_HIST", written);
}

Reply runSampleSteps(const Params& p) {
  return finished("RUN_SAMPLE", setup->runOnSample(p[0], p[1]));
}

Reply doSeriesSteps(const Params& p) {
  int rounds = 0;
  if (!readPositiveInt(p[1], &rounds)) return refused(kBadRounds);
  return finished("DO_SERIES", setup->runStandardSeriesOnSample(p[0], rounds, false));
}

Reply doPredSeriesSteps(const Params& p) {
  int rounds = 0;
  if (!readPositiveInt(p[1], &rounds)) return refused(kBadRounds);
  return finished("DO_PRED_SERIES", setup->runStandardSeriesOnSample(p[0], rounds, true));
}

Reply doBestSeriesSteps(const Params& p) {
  return finished("DO_BEST_SERIES", setup->createBestSeries(p[0]));
}

// A search without a match is an answer too.
Reply helpSteps(const Params& p) {
  printHelp(p.empty() ? std::string() : p[0]);
  return finished("HELP", true);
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

Reply seqCalSteps(const Params& p) {
  // A refusal comes before any window: the table is as it was, and writing it
  // would only replace the result of an earlier run under that name.
  if (!sequentialEvaluator()->sequentialCalibrateParameters(p[0], setup->columnsInUse())) {
    return finished("SEQ_CAL", false);
  }
  return finished("SEQ_CAL", setup->saveResults(p[1]));
}

Reply seqInpSteps(const Params& p) {
  kOSRandomGenerator* prior = p.size() == 4 ? setup->priorForInputs(p[3]) : nullptr;
  const bool adjusted = sequentialEvaluator()->sequentialCalibrateInputs(p[0], p[1], prior);
  const bool saved = setup->saveResults(p[2]);
  return finished("SEQ_INP", adjusted && saved);
}

constexpr int kAnyNumber = -1;

struct CommandRow {
  const char* keyword;
  int minParams;
  int maxParams;            // kAnyNumber: no upper bound
  int level;                // validity level required; 0: not asked
  const char* notValidName; // the command named in the not-valid reply
  Reply (*steps)(const Params&);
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

std::string processcmd(std::string request, bool* carriedOut) {
  if (carriedOut != nullptr) *carriedOut = false;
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
    const Reply reply = row.steps(params);
    if (carriedOut != nullptr) *carriedOut = reply.carriedOut;
    return reply.text;
  }
  return notUnderstood;
}

std::string processcmd(std::string request) { return processcmd(std::move(request), nullptr); }
