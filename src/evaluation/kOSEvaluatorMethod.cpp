/*
 * Base of the error models: the evaluator hands each one the data table and a comparison link, and
 * the virtual hooks here answer "no" or nothing until a model overrides them. A setting is read
 * either as a static number from the settings multimap or dynamically from the parameter store,
 * with dynamic winning. Dynamic settings are registered by the address of the field they fill, and
 * updateDynamicParams rewrites every such field from the store, which the evaluator calls just
 * before each scoring. numericRow moves the shared table cursor and reports whether that row can
 * be compared, and the Box-Cox helpers add the transform and the log-Jacobian sum that lambda_1
 * needs.
 */
#include "evaluation/kOSEvaluatorMethod.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/kOSDataTable.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/normal.h"

namespace {

// The longest leading decimal number of text (after white space), with
// optional sign, fraction and exponent. Hexadecimal forms, "inf" and "nan"
// are not numbers here. False when no digit leads the text.
bool leadingDecimal(const std::string& text, double* value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const size_t begin = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // digits counts integer and fraction digits together, so ".5" and "5." pass, while "." or a lone
  // sign fail.
  if (digits == 0) return false;
  // An exponent counts only when at least one digit follows it.
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  *value = std::strtod(text.substr(begin, i - begin).c_str(), nullptr);
  return true;
}

// The value of the first entry of the key, "" when there is none.
std::string firstSetting(const std::multimap<std::string, std::string>& settings,
                         const std::string& name) {
  // lower_bound finds the first entry of the key, and a multimap keeps equal keys in insertion
  // order, so the earliest given setting is used.
  auto it = settings.lower_bound(name);
  if (it == settings.end() || it->first != name) return std::string();
  return it->second;
}

}  // namespace

kOSEvaluatorMethod::kOSEvaluatorMethod() : dataTable(nullptr), parameterStorage(nullptr) {}

kOSEvaluatorMethod::~kOSEvaluatorMethod() {}

void kOSEvaluatorMethod::setComparisonLink(kOSComparisonLink comparison) { link = comparison; }

void kOSEvaluatorMethod::setParams(std::multimap<std::string, std::string>) {}

bool kOSEvaluatorMethod::wantsFileParams() { return false; }

bool kOSEvaluatorMethod::wantsMapParams() { return false; }

void kOSEvaluatorMethod::initDefaultParams() {}

bool kOSEvaluatorMethod::isLogScale() { return false; }

bool kOSEvaluatorMethod::priorsApply() { return false; }

std::vector<std::string> kOSEvaluatorMethod::sampleSeriesNames() { return {}; }

void kOSEvaluatorMethod::createSampleSeries(std::map<std::string, std::vector<double>>*) {}

// --- settings -------------------------------------------------------------

bool kOSEvaluatorMethod::setParamValueFromMap(double* field, std::string name,
                                              std::multimap<std::string, std::string>* settings,
                                              std::string column) {
  bool result = false;
  bool dynamic = false;
  // The dynamic lookup runs before the argument checks, so a field can be registered dynamically
  // even with no settings map.
  if (hasDynamicParamValue(name, nullptr, column) && setParamValueDynamically(field, name, column)) {
    dynamic = true;
    result = true;
    printf("Evaluation parameter %s for %s is updated dynamically.\n", name.c_str(),
           modelFieldName().c_str());
  }
  if (name.empty() || settings == nullptr || field == nullptr) return result;

  const std::string text = firstSetting(*settings, name);
  // An empty setting counts as absent.
  if (text.empty()) return result;
  if (dynamic) {
    const std::string shown = column.empty() ? name : name + "[" + column + "]";
    printf("[Warning]: Evaluation parameter %s was defined both as static and dynamic. Using dynamic mode.\n",
           shown.c_str());
    // The field already holds the dynamic value, so the static text is ignored and the result
    // stays true.
    return result;
  }
  double value = 0.0;
  // Text with no leading number, such as "abc", leaves the field unchanged and the result false;
  // "3.5 mg" sets 3.5.
  if (leadingDecimal(text, &value)) {
    *field = value;
    result = true;
    printf("Evaluation parameter %s for %s is static.\n", name.c_str(), modelFieldName().c_str());
  }
  return result;
}

bool kOSEvaluatorMethod::setParamValueFromMap(std::string* field, std::string name,
                                              std::multimap<std::string, std::string>* settings,
                                              std::string) {
  if (name.empty() || settings == nullptr || field == nullptr) return false;
  const std::string text = firstSetting(*settings, name);
  if (text.empty()) return false;
  *field = text;
  return true;
}

bool kOSEvaluatorMethod::hasDynamicParamValue(std::string name, double* out, std::string column) {
  if (parameterStorage == nullptr) {
    printf("No parameter storage to browse from.\n");
    return false;
  }
  // An entry under the column (or "EVAL" without one) is tried before the plain name, so a
  // column-specific value overrides the general one.
  const std::string id = column.empty() ? std::string("EVAL") : column;
  if (parameterStorage->hasValueForParam(name, id)) {
    if (out != nullptr) *out = parameterStorage->valueForParam(name, id);
    return true;
  }
  if (parameterStorage->hasValueForParam(name)) {
    if (out != nullptr) *out = parameterStorage->valueForParam(name);
    return true;
  }
  return false;
}

bool kOSEvaluatorMethod::setParamValueDynamically(double* field, std::string name, std::string column) {
  if (field == nullptr || !hasDynamicParamValue(name, field, column)) return false;
  // The key joins name and column with a blank, e.g. "sigma flow"; the stored address lets later
  // refreshes write into the field.
  dynamicParams[column.empty() ? name : name + " " + column] = field;
  return true;
}

void kOSEvaluatorMethod::updateDynamicParams() {
  for (const auto& entry : dynamicParams) {
    if (entry.second == nullptr) continue;
    // Splitting at the first blank recovers the name and column that setParamValueDynamically
    // joined.
    const size_t blank = entry.first.find(' ');
    if (blank == std::string::npos) {
      // A name no longer in the store leaves its field as it was.
      hasDynamicParamValue(entry.first, entry.second, std::string());
    } else {
      hasDynamicParamValue(entry.first.substr(0, blank), entry.second, entry.first.substr(blank + 1));
    }
  }
}

bool kOSEvaluatorMethod::numericRow(int row) {
  dataTable->setRow(row);
  // The cursor moves even for a rejected row; pos() is checked because setRow may not reach a row
  // beyond the table.
  return row >= 0 && dataTable->pos() == row && link.numeric();
}

// --- Box-Cox rule ---------------------------------------------------------

double kOSEvaluatorMethod::boxCox(double lambda1, double lambda2, double x) {
  return boxcox_transform(lambda1, lambda2, x, nullptr);
}

double kOSEvaluatorMethod::inverseBoxCox(double lambda1, double lambda2, double z) {
  return boxcox_retransform(lambda1, lambda2, z, nullptr);
}

void kOSEvaluatorMethod::fillJacobianSum(double* jacobianSum, double lambda2,
                                         const std::vector<JacobianValue>& counted, const char* what) {
  // Computed only while jacobianPending reports the sum as still pending, and only from a
  // non-empty list; an earlier result is kept.
  if (!jacobianPending(*jacobianSum) || counted.empty()) return;
  *jacobianSum = 0.0;
  // Values 1 and 3 with lambda2 1 give log 2 + log 4, about 2.079.
  for (const JacobianValue& v : counted) {
    const double shifted = v.value + lambda2;
    // The negated test also catches NaN; value -2 with lambda2 1 gives -1, a warning, and a sum of
    // 0.
    if (!(shifted > 0.0)) {
      printf("[Warning]: %s (%s=%lf at index %d) is not strictly positive after adding lambda_2, "
             "so cannot account for lambda_1 in likelihood.\n",
             what, measuredFieldName().c_str(), v.value, v.index);
      *jacobianSum = 0.0;
      return;
    }
    *jacobianSum += std::log(shifted);
  }
}
