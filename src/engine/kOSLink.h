// One connection of a model network: at every time step it adds a proportion
// of a source cell to a destination cell.
//
// Cells are model ports (a model's own double members found by variable name,
// kOSModel::routlet / rwoutlet) and data-table ports (kOSDataTable::portForColumn).
// A link is a plain value: it owns nothing and is copied freely into the
// layout's link lists and into the solver. Whoever drives a list of links
// first calls zerodest() on every link and then linkadd() on every link, so
// that several links into one cell sum up; kOSSolver does this at every step.
//
// The proportion is 1.0, a fixed value (setFixedProportion), or keyed
// (setKeyedProportion): destination key over source key, both read from the
// two models at every zero pass.
//
// A link whose endpoints could not be resolved (a null model or port, an
// unknown variable) is inert: it moves nothing and touches no cell, but still
// names whatever models it was given.
#pragma once

#include <string>

class kOSModel;

class kOSLink {
public:
  // A reset link (see init()).
  kOSLink();

  // The reset state: no models, no cells, no keys, proportion 1.0, neither
  // fixed nor keyed.
  void init();

  // Each establish operation starts from the reset state; a null model or
  // port among its arguments leaves the link reset, without a message.

  // Model to model: the source's readable port of sourceVariable into the
  // destination's writable port (an input) of destinationVariable. An unknown
  // variable leaves that cell null; the link keeps both models.
  void establish(kOSModel* source, std::string sourceVariable, kOSModel* destination,
                 std::string destinationVariable);
  // Data to model: a table port into the destination's writable port.
  void establish(const double* sourcePort, kOSModel* destination, std::string destinationVariable);
  // Model to data: the source's readable port into a table port.
  void establish(kOSModel* source, std::string sourceVariable, double* destinationPort);
  // Data to data: one table port into another.
  void establish(const double* sourcePort, double* destinationPort);

  // A fixed proportion; replaces a keyed one. The value is not checked.
  void setFixedProportion(double value);
  // Makes the proportion the destination model's value of key divided by the
  // source model's value of key, recomputed at every zero pass. When either
  // endpoint is no model or lacks a readable port of key, prints
  // "[Error]: Could not make link proportional to <key>." and leaves the link
  // unkeyed with proportion 1.0.
  void setKeyedProportion(std::string key);

  // The zero pass: the destination cell becomes 0.0, and a keyed link takes
  // its proportion from the key cells (1.0 when the source key is 0.0).
  void zerodest();
  // The add pass: destination += proportion * source, when both cells exist.
  void linkadd() {
    if (destinationCell != nullptr && sourceCell != nullptr) {
      *destinationCell += proportion * *sourceCell;
    }
  }

  // The source model; null for a data source.
  kOSModel* dependsOn() const { return sourceModel; }
  // The destination model; null for a data destination.
  kOSModel* subject() const { return destinationModel; }
  // The cell written; null for an inert link.
  double* destinationPort() const { return destinationCell; }
  // The cell read; null for an inert link.
  const double* sourcePort() const { return sourceCell; }

  // True when all fields are equal. Proportions compare as doubles, so a link
  // with a NaN proportion equals no link.
  bool operator==(const kOSLink& other) const;
  bool operator!=(const kOSLink& other) const { return !(*this == other); }

private:
  kOSModel* sourceModel;
  kOSModel* destinationModel;
  const double* sourceCell;
  double* destinationCell;
  bool fixed;
  double proportion;
  bool keyed;
  const double* destinationKey;
  const double* sourceKey;
};
