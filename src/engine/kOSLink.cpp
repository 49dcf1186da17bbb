/*
 * Implements the reset state, the four ways of connecting endpoints, the two proportion modes, the
 * zero pass and field-wise equality. Model endpoints resolve to cells through routlet for reading
 * and rwoutlet for writing; data endpoints are taken as given. Proportions must be set after
 * establish, because establish resets them and a keyed proportion needs both models.
 */
#include "engine/kOSLink.h"

#include <cstdio>

#include "kernel/kOSModel.h"

kOSLink::kOSLink() { init(); }

void kOSLink::init() {
  sourceModel = nullptr;
  destinationModel = nullptr;
  sourceCell = nullptr;
  destinationCell = nullptr;
  fixed = false;
  proportion = 1.0;
  keyed = false;
  destinationKey = nullptr;
  sourceKey = nullptr;
}

void kOSLink::establish(kOSModel* source, std::string sourceVariable, kOSModel* destination,
                        std::string destinationVariable) {
  // Re-establishing an existing link also drops its fixed or keyed proportion back to 1.0.
  init();
  if (source == nullptr || destination == nullptr) return;
  sourceModel = source;
  sourceCell = source->routlet(sourceVariable);
  destinationModel = destination;
  destinationCell = destination->rwoutlet(destinationVariable);
}

void kOSLink::establish(const double* sourcePort, kOSModel* destination,
                        std::string destinationVariable) {
  init();
  if (sourcePort == nullptr || destination == nullptr) return;
  sourceCell = sourcePort;
  destinationModel = destination;
  destinationCell = destination->rwoutlet(destinationVariable);
}

void kOSLink::establish(kOSModel* source, std::string sourceVariable, double* destinationPort) {
  init();
  if (source == nullptr || destinationPort == nullptr) return;
  sourceModel = source;
  sourceCell = source->routlet(sourceVariable);
  destinationCell = destinationPort;
}

void kOSLink::establish(const double* sourcePort, double* destinationPort) {
  init();
  if (sourcePort == nullptr || destinationPort == nullptr) return;
  sourceCell = sourcePort;
  destinationCell = destinationPort;
}

void kOSLink::setFixedProportion(double value) {
  fixed = true;
  // Clearing keyed stops zerodest from replacing the fixed value at the next step.
  keyed = false;
  proportion = value;
  destinationKey = nullptr;
  sourceKey = nullptr;
}

void kOSLink::setKeyedProportion(std::string key) {
  fixed = false;
  keyed = false;
  proportion = 1.0;
  destinationKey = nullptr;
  sourceKey = nullptr;
  // Only a model-to-model link has both models, so a link with a data endpoint always ends in the
  // error below.
  if (sourceModel != nullptr && destinationModel != nullptr) {
    destinationKey = destinationModel->routlet(key);
    sourceKey = sourceModel->routlet(key);
  }
  if (destinationKey != nullptr && sourceKey != nullptr) {
    keyed = true;
  } else {
    // An unkeyed link keeps no key cells, so it equals a plain link between
    // the same cells.
    destinationKey = nullptr;
    sourceKey = nullptr;
    std::printf("[Error]: Could not make link proportional to %s.\n", key.c_str());
  }
}

void kOSLink::zerodest() {
  if (destinationCell != nullptr) *destinationCell = 0.0;
  // The keyed proportion is refreshed here, before any linkadd of the step: a destination key of 2
  // and a source key of 4 give 0.5.
  if (keyed) {
    // A source key of zero would divide by zero: the whole source value then
    // goes across. A NaN source key is not zero and gives a NaN proportion.
    proportion = (*sourceKey == 0.0) ? 1.0 : *destinationKey / *sourceKey;
  }
}

bool kOSLink::operator==(const kOSLink& other) const {
  // The flags are compared too, so a link fixed at 1.0 differs from a plain link between the same
  // cells.
  return sourceModel == other.sourceModel && destinationModel == other.destinationModel &&
         sourceCell == other.sourceCell && destinationCell == other.destinationCell &&
         fixed == other.fixed && proportion == other.proportion && keyed == other.keyed &&
         destinationKey == other.destinationKey && sourceKey == other.sourceKey;
}
