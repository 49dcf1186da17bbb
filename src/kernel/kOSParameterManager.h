// The parameter store of a layout: one value cell per parameter key, optional
// limits and an optional prior per key, and the models bound to it.
//
// A key is a name and an optional id. Inside the store it is held as its
// flagged string: the name alone without an id, otherwise
//   "# " <name length> " " <id length> " @" <name><id>      (Kd, sed2 -> "# 2 4 @Kdsed2")
// Users read and write the literal form "Kd[sed2]" (makeLiteralFlaggedStr,
// makeFlaggedStr(literal)). Listings from the key map (the parameter files)
// come out in ascending byte order of the flagged strings, so keys with an id
// come first.
//
// The cells in definition order are the plain values, the vector that the
// optimisers and samplers read and write by index (plainValues,
// setPlainValues, namesForPlainValues). Defining a key again gives it a new
// cell; the old one stays in the plain values without key.
//
// Every operation that writes a value refreshes the bound models (each pulls
// its parameters back through updateParameters): setValueForParam on a key
// with a cell, initParam, both setPlainValues (even when nothing is written)
// and the file readers. defineParam, clearAllParams, the limit and prior
// operations, binding and a set on a key without cell do not.
//
// The store does not own its priors (the layout's named distributions) and
// does not own its bound models.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/kOSLimits.h"
#include "kernel/kOSParameterHandler.h"

class kOSModel;
class kOSRandomGenerator;

// Final: the store is deleted through its own type, which has no virtual
// destructor (see kOSParameterHandler).
class kOSParameterManager final : public kOSParameterHandler {
public:
  // An empty store without bound models.
  kOSParameterManager();
  // Detaches every bound model, then releases the cells (not the priors).
  ~kOSParameterManager();
  kOSParameterManager(const kOSParameterManager&) = delete;
  kOSParameterManager& operator=(const kOSParameterManager&) = delete;

  // --- handler operations, by flagged string ---------------------------------

  // Writes value into the key's cell and refreshes the bound models. An
  // unknown key is entered without a cell; for a key without cell nothing is
  // written and nothing is refreshed.
  void setValueForParam(double value, std::string key) override;
  // The value of the key's cell; 0 for a key without cell (an unknown key is
  // entered without a cell).
  double valueForParam(std::string key) override;
  // Whether the key is known, with or without a cell.
  bool hasValueForParam(std::string key) override;
  // The same for the key of (name, id); an empty id acts as the name alone.
  void setValueForParam(double value, std::string name, std::string id) override;
  double valueForParam(std::string name, std::string id) override;
  bool hasValueForParam(std::string name, std::string id) override;

  // --- key conversions -------------------------------------------------------

  // The flagged string of (name, id).
  std::string makeFlaggedStr(std::string name, std::string id) const;
  // Splits a flagged string; a key that is not well formed comes back whole
  // as the name with an empty id.
  void decomposeFlaggedStr(std::string key, std::string& name, std::string& id) const;
  // "name[id]" for a key with a non-empty name and id, otherwise the key.
  std::string makeLiteralFlaggedStr(std::string key) const;
  // Parses a literal key ("Kd[sed2]", "Kd [ sed2 ]", "Kd") into its flagged
  // string. Blanks and tabs are dropped; the id lies between the last "[" and
  // a closing "]" at the very end.
  std::string makeFlaggedStr(std::string literal) const;

  // --- definition and values -------------------------------------------------

  // Appends a new cell (0, no prior) and points the key at it.
  void defineParam(std::string key);
  // defineParam(key), then setValueForParam(value, key).
  void initParam(std::string key, double value);
  void initParam(std::string name, std::string id, double value);

  // The number of cells, cells without key included.
  int numberOfParams() const;
  // All cell values in definition order.
  std::vector<double> plainValues() const;
  // Per cell in definition order: the literal key, or "< UNDEFINED >".
  std::vector<std::string> namesForPlainValues() const;
  // Writes values[i] into cell i for i below both lengths, then refreshes the
  // bound models (also when nothing was written).
  void setPlainValues(std::vector<double> values);
  void setPlainValues(double* values, int count);
  // The index of the key's cell in the plain values; -1 for an unknown key or
  // a key without cell.
  int indexOfParam(std::string key) const;

  // --- binding (called only by kOSModel::bind and kOSModel::detach) ----------

  void bindRequest(kOSModel* model);
  void detachRequest(kOSModel* model);

  // --- limits (keys are flagged strings, matched exactly) --------------------

  void setLimitsForParam(kOSLimits limits, std::string name, std::string id);
  bool hasLimitsForParam(std::string key) const;
  // The stored pair; a key without pair is entered with (0, 0).
  kOSLimits limitsForParam(std::string key);

  // --- priors ------------------------------------------------------------------

  // Records prior (not owned) for the key of (name, id) and its cell. Ignored
  // for a null prior or a key the store does not hold.
  void linkDistributionToParam(kOSRandomGenerator* prior, std::string name, std::string id);
  // The sum of the priors' log densities at the cell values (0 without
  // priors). A value outside a prior's support ends it with -DBL_MAX; with
  // report, each -DBL_MAX or infinite term prints one line.
  double logLikelihood(bool report);

  // --- emptying -----------------------------------------------------------------

  // Releases every cell and empties values, keys, priors and limits. Bound
  // models stay bound, keep their values and are not refreshed.
  void clearAllParams();

  // --- parameter files ----------------------------------------------------------
  // Lines are "name[id]: value" (colon form) or "name[id]<tab>value" (tab
  // form). A value is written with "%g" where that reads back exactly, else in
  // the shortest text that does, so every double survives a file unchanged.
  // A file that cannot be opened prints an error line, changes nothing and
  // gives false; so does a device such as /dev/urandom, which is not read.

  // Writes every key of the key map, in its order, in the chosen form.
  bool saveToFile(std::string path, bool tabDelimited);

  // Both readers below: keys, when given, receives the flagged strings of
  // the keys that the file set, in the order they were applied (empty when
  // it set none).

  // Merges a colon-form file into the store: known keys get the value, new
  // keys are appended in ascending order of their flagged strings.
  bool initFromFile(std::string path, std::vector<std::string>* keys = nullptr);
  // Replaces the store's parameters by a tab-form file's, in file order; the
  // limits and the priors recorded by key are kept. A file without a
  // parameter line leaves the store as it was. The same as
  // readTabDelimitedFile followed by replaceParams.
  bool initFromTabDelimitedFile(std::string path, std::vector<std::string>* keys = nullptr);

  // A key's flagged string and the value a file gives it.
  using ParameterLine = std::pair<std::string, double>;
  // The parameter lines of a tab-form file, in file order, read once (a pipe
  // cannot be read twice) without changing the store, so that a caller can
  // look at the keys before they replace the store's.
  bool readTabDelimitedFile(std::string path, std::vector<ParameterLine>& lines) const;
  // Makes the lines the store's parameters, as initFromTabDelimitedFile
  // does; no line leaves the store as it was. keys as for the readers.
  void replaceParams(const std::vector<ParameterLine>& lines,
                     std::vector<std::string>* keys = nullptr);

private:
  // Calls updateParameters of every bound model, in binding order.
  void updateBoundModels();
  // Releases every cell and empties the plain values, their priors and the
  // key map.
  void releaseCells();

  std::vector<double*> paramValues;                              // cells, definition order
  std::map<std::string, double*> paramMap;                       // key -> cell (may be null)
  std::vector<kOSModel*> boundModels;                            // binding order
  std::map<std::string, kOSLimits> paramLimits;                  // key -> limits
  std::map<std::string, kOSRandomGenerator*> paramDistributions;  // key -> prior
  std::vector<kOSRandomGenerator*> valueDistributions;           // per cell
};
