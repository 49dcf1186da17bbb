/*
 * Builds a link by looking both names up as the table's column ports; a column not found leaves
 * its cell null and its name empty, so valid() is false.
 */
#include "evaluation/kOSComparisonLink.h"

#include "data/kOSDataTable.h"

kOSComparisonLink::kOSComparisonLink()
    : modelledCell(nullptr), measuredCell(nullptr), predictive(false) {}

kOSComparisonLink::kOSComparisonLink(kOSDataTable* table, const std::string& modelled,
                                     const std::string& measured)
    : modelledCell(nullptr), measuredCell(nullptr), predictive(false) {
  if (table == nullptr) return;
  modelledCell = table->portForColumn(modelled);
  measuredCell = table->portForColumn(measured);
  if (modelledCell != nullptr) modelledName = modelled;
  if (measuredCell != nullptr) measuredName = measured;
}
