// The abstract error model: scores how well one modelled column of the data
// table matches one measured column over a range of rows. Every score is
// minimised: a negative log likelihood, or (Nash-Sutcliffe) a ratio of sums of
// squares; DBL_MAX marks a score that cannot be computed.
//
// The base holds what every error model shares: the data table it walks, its
// own copy of the comparison link, the parameter store from which settings
// can be driven, the settings rule and the Box-Cox rule.
//
// Settings. A numeric setting is either static (read once from the settings
// map of the layout's comparison) or dynamic: when the parameter store holds a
// parameter of the setting's name, keyed to the modelled column or without an
// id, the setting follows that parameter at every updateDynamicParams(), so
// optimisers and samplers move it together with the model parameters. The
// dynamic registry points at the error model's own fields, which is why error
// models cannot be copied.
//
// Box-Cox rule of the likelihood models. BC(x) and its inverse under the
// model's lambda_1 and lambda_2; the likelihood includes (lambda_1 - 1) * J,
// J the sum of log(v + lambda_2) over the model's counted values (for most
// models the measured values of the scored rows). J is computed once, at the
// first evaluation whose range has a usable measurement, and kept for the
// object's life (see fillJacobianSum).
//
// Use: createEvalMethod(name) (createEvalMethod.h; defaults set), setComparisonLink, then when
// wantsParams(): setParameterStorage and setParams(settings); the evaluator
// then sets the data table and link again, and before every scoring calls
// updateDynamicParams() and evaluate(from, to).
#pragma once

#include <cfloat>
#include <map>
#include <string>
#include <vector>

#include "evaluation/kOSComparisonLink.h"

class kOSDataTable;
class kOSParameterManager;

class kOSEvaluatorMethod {
public:
  // No table, no store, a default link, no dynamic settings. The defaults of
  // the settings are set by initDefaultParams(), which createEvalMethod calls.
  kOSEvaluatorMethod();
  virtual ~kOSEvaluatorMethod();
  kOSEvaluatorMethod(const kOSEvaluatorMethod&) = delete;
  kOSEvaluatorMethod& operator=(const kOSEvaluatorMethod&) = delete;

  // Keeps a copy of the compared pair. Set it before setParams: the settings
  // are keyed by the modelled column's name.
  virtual void setComparisonLink(kOSComparisonLink comparison);
  // Reads the model's settings from the settings map of its comparison.
  virtual void setParams(std::multimap<std::string, std::string> settings);
  // Whether the model takes settings from a file (none does) or from the
  // settings map (every error model does).
  virtual bool wantsFileParams();
  virtual bool wantsMapParams();
  // Sets the defaults of the model's settings.
  virtual void initDefaultParams();
  // Whether the score is a negative log likelihood.
  virtual bool isLogScale();
  // Whether the evaluator subtracts the parameters' log prior density when
  // this model comes first.
  virtual bool priorsApply();
  // The names of the series that createSampleSeries makes: a prefix of the
  // class followed by the modelled column's name.
  virtual std::vector<std::string> sampleSeriesNames();
  // Stores one series per name of sampleSeriesNames() into *series (owned by
  // the caller), from the current contents of the table; replaces entries of
  // the same names. Null does nothing.
  virtual void createSampleSeries(std::map<std::string, std::vector<double>>* series);
  // The name of the data column whose values drive the model's variances
  // (its "driver" setting); empty for the models that read no such column.
  virtual std::string driverColumn() const { return ""; }
  // The score of rows from .. to-1: each row is made the table's current row
  // and only rows whose link is numeric count. To be minimised.
  virtual double evaluate(int from, int to) = 0;

  void setDataTable(kOSDataTable* table) { dataTable = table; }
  void setParameterStorage(kOSParameterManager* storage) { parameterStorage = storage; }
  bool wantsParams() { return wantsFileParams() || wantsMapParams(); }
  void setLinkPredictiveMode(bool on) { link.setPredictiveMode(on); }
  std::string modelFieldName() const { return link.modelField(); }
  std::string measuredFieldName() const { return link.measuredField(); }
  const kOSComparisonLink& comparisonLink() const { return link; }

  // --- the settings rule ----------------------------------------------------

  // Fills one numeric setting. When the store drives it, it is registered as
  // dynamic and takes the parameter's value ("... is updated dynamically."),
  // and a static text given as well only draws a warning. Otherwise a static
  // text that begins with a decimal number is stored ("... is static.");
  // anything else leaves the field alone, silently. True when the setting is
  // dynamic or a static value was stored.
  bool setParamValueFromMap(double* field, std::string name,
                            std::multimap<std::string, std::string>* settings, std::string column);
  // Fills a text setting from the first entry of that name; no dynamic form,
  // no message. True when a non-empty text was copied.
  bool setParamValueFromMap(std::string* field, std::string name,
                            std::multimap<std::string, std::string>* settings, std::string column);
  // Whether the store holds the parameter name keyed to column (or to "EVAL"
  // for an empty column), else name without id; its value goes to *out when
  // out is not null. Without a store prints "No parameter storage to browse
  // from." and gives false.
  bool hasDynamicParamValue(std::string name, double* out, std::string column);
  // Registers field as dynamic under name (and column) and loads the current
  // value, when the store holds such a parameter.
  bool setParamValueDynamically(double* field, std::string name, std::string column);
  // Reloads every dynamic setting from the store, in ascending key order; a
  // parameter that disappeared leaves its field at the last value.
  void updateDynamicParams();
  // The registered dynamic settings: key ("name" or "name column") -> field.
  const std::map<std::string, double*>& dynamicSettings() const { return dynamicParams; }

protected:
  // Makes row the table's current row; true when the row exists and the link
  // is numeric there. Rows outside the table never count (their ports read
  // 0.0, which would otherwise pass as a measurement).
  bool numericRow(int row);

  // --- the Box-Cox rule ---------------------------------------------------

  // BC(x): x + lambda2 itself for lambda1 exactly 1; otherwise a non-positive
  // x + lambda2 counts as DBL_MIN, and the result is its log (lambda1 = 0) or
  // ((x + lambda2)^lambda1 - 1) / lambda1.
  static double boxCox(double lambda1, double lambda2, double x);
  // BC^-1(z); 0 where the power is undefined.
  static double inverseBoxCox(double lambda1, double lambda2, double z);

  // One value of the Jacobian sum with the index that its warning names.
  struct JacobianValue {
    int index;
    double value;
  };
  // Whether *jacobianSum still waits for its first filling (-DBL_MAX).
  static bool jacobianPending(double jacobianSum) { return jacobianSum == -DBL_MAX; }
  // Fills a pending sum from the counted values, in order: log(v + lambda2)
  // each, until a value with v + lambda2 not above 0 prints the one warning
  // ("[Warning]: <what> (<measured column>=v at index i) is not strictly
  // positive ...") and leaves the sum 0. A filled sum is never touched again.
  // With no counted values (a range without usable measurements, as in
  // predictive mode) the sum stays pending, so a later evaluation fills it.
  void fillJacobianSum(double* jacobianSum, double lambda2, const std::vector<JacobianValue>& counted,
                       const char* what);
  // (lambda1 - 1) * J, and 0 while J is pending.
  static double jacobianTerm(double lambda1, double jacobianSum) {
    return jacobianPending(jacobianSum) ? 0.0 : (lambda1 - 1.0) * jacobianSum;
  }

  kOSDataTable* dataTable;
  kOSComparisonLink link;
  kOSParameterManager* parameterStorage;
  std::map<std::string, double*> dynamicParams;
  // Scratch list for fillJacobianSum, reused while the sum is pending.
  std::vector<JacobianValue> jacobianValues;
};
