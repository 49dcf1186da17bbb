/*
 * Maps a layout's method name to a newly allocated error model: each model answers to a display
 * name and one or more short aliases, the if-chain tests them in turn and the first match builds
 * the object, whose default settings are then filled in before it is handed back.
 */
#include "evaluation/createEvalMethod.h"

#include "evaluation/kOSARSEPLikelihoodEvaluation.h"
#include "evaluation/kOSBiasIDARLikelihoodEvaluation.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSIDARLikelihoodEvaluation.h"
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"
#include "evaluation/kOSOscillatingErrorEvaluation.h"
#include "evaluation/kOSQuantileLikelihoodEvaluation.h"
#include "evaluation/kOSQuantileNormalLikelihoodEvaluation.h"

kOSEvaluatorMethod* createEvalMethod(const std::string& name) {
  kOSEvaluatorMethod* method = nullptr;
  // All three Nash-Sutcliffe spellings, plain "NS" included, give the Box-Cox variant.
  if (name == "Nash-Sutcliffe" || name == "NS" || name == "NSBoxCox") {
    method = new kOSNSBoxCoxEvaluation();
  } else if (name == "Normal Error" || name == "LogLikeliNormal" || name == "Normal") {
    method = new kOSNormalLikelihoodEvaluation();
  } else if (name == "Quantile Normal Error" || name == "LogLikeliQuantileNormal" || name == "QuantileNormal" ||
             name == "QuantNormal" || name == "QNormal") {
    method = new kOSQuantileNormalLikelihoodEvaluation();
  } else if (name == "Quantile Error" || name == "LogLikeliQuantile" || name == "Quantile" || name == "Quant" ||
             name == "Q") {
    method = new kOSQuantileLikelihoodEvaluation();
  } else if (name == "Input-dependent Bias" || name == "LogLikeliIDAR" || name == "IDAR") {
    method = new kOSIDARLikelihoodEvaluation();
  } else if (name == "Input-dependent Bias and Normal Error" || name == "LogLikeliBIAS" || name == "BIAS") {
    method = new kOSBiasIDARLikelihoodEvaluation();
  } else if (name == "AR1 with SEP innovations" || name == "LogLikeliARSEP" || name == "ARSEP") {
    method = new kOSARSEPLikelihoodEvaluation();
  } else if (name == "Oscillating Error" || name == "Oscillator") {
    method = new kOSOscillatingErrorEvaluation();
  }
  // Defaults are set once here for whichever branch matched; with no match, method stays null and
  // is returned as is.
  if (method != nullptr) method->initDefaultParams();
  return method;
}
