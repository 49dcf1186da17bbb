#include "evaluation/createEvalMethod.h"

#include "evaluation/kOSBiasIDARLikelihoodEvaluation.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSIDARLikelihoodEvaluation.h"
#include "evaluation/kOSNSBoxCoxEvaluation.h"
#include "evaluation/kOSNormalLikelihoodEvaluation.h"

kOSEvaluatorMethod* createEvalMethod(const std::string& name) {
  kOSEvaluatorMethod* method = nullptr;
  if (name == "Nash-Sutcliffe" || name == "NS" || name == "NSBoxCox") {
    method = new kOSNSBoxCoxEvaluation();
  } else if (name == "Normal Error" || name == "LogLikeliNormal" || name == "Normal") {
    method = new kOSNormalLikelihoodEvaluation();
  } else if (name == "Input-dependent Bias" || name == "LogLikeliIDAR" || name == "IDAR") {
    method = new kOSIDARLikelihoodEvaluation();
  } else if (name == "Input-dependent Bias and Normal Error" || name == "LogLikeliBIAS" || name == "BIAS") {
    method = new kOSBiasIDARLikelihoodEvaluation();
  }
  if (method != nullptr) method->initDefaultParams();
  return method;
}
