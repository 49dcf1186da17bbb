// Layouts for the sequential calibration tests, written into the test's
// working directory. Rows t = 0..8 carry a flag column F, measured values Y
// and two copies that a data-to-data connection puts into the modelled
// column M:
//   A = Y + D, with the fixed residuals D of rows 1..8 (0.3, 0.4, -0.2, 0.5,
//     0.1, -0.6, 0.2, 0.7), for the parameter calibration: with the normal
//     error model's sigma as the only plain parameter, each window's best sigma
//     is the root mean square of its residuals
//     (tests/reference/sequential_calibration.py);
//   IN, 7 on every row, for the input adjustment: the fit makes IN equal Y.
// The test plug-in "linear" (id m1) writes its state into column S: a model
// in the network gives the solver a state to save between windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sequentialfixtures {

const double kY[] = {0.2, 0.5, 1.2, 2.0, 3.1, 4.4, 5.0, 2.7, 0.9};
const double kResidual[] = {0.0, 0.3, 0.4, -0.2, 0.5, 0.1, -0.6, 0.2, 0.7};
const double kInputStart = 7.0;
const int kRows = 9;

// The data file with the nine flags given (as written, "nan" included); an
// empty text leaves out the flag column.
inline std::string data(const std::string& flags) {
  std::istringstream in(flags);
  std::vector<std::string> flag;
  for (std::string field; in >> field;) flag.push_back(field);
  std::string text = flags.empty() ? "t A Y IN\n" : "t F A Y IN\n";
  char line[200];
  for (int r = 0; r < kRows; ++r) {
    std::snprintf(line, sizeof line, " %.17g %.17g %.17g\n", kY[r] + kResidual[r], kY[r], kInputStart);
    text += std::to_string(r) + (flags.empty() ? "" : " " + flag.at(static_cast<size_t>(r))) + line;
  }
  return text;
}

// The layout: `source` is copied into M, which the normal error model
// compares with Y; `sigma` goes into its settings (dynamic from the store
// when empty); `parameters` is the content of the parameter section.
inline std::string layout(const std::string& source, const std::string& sigma,
                          const std::string& parameters) {
  const std::string settings = sigma.empty() ? "" : "<settings><sigma>" + sigma + "</sigma></settings>";
  return "<?xml version=\"1.0\"?>\n"
         "<layout version=\"1.0\">\n"
         "  <model type=\"linear\" id=\"m1\"/>\n"
         "  <data src=\"data.txt\" timecol=\"t\">\n"
         "    <column>M</column>\n"
         "    <column>S</column>\n"
         "  </data>\n"
         "  <distribution name=\"flat\" type=\"uniform\" min=\"0\" max=\"10\"/>\n"
         "  <parameters>\n" +
         parameters +
         "  </parameters>\n"
         "  <connection sourcedata=\"" + source + "\" destdata=\"M\"/>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"S\"/>\n"
         "  <initials>\n"
         "    <initial variable=\"y\" value=\"0\"/>\n"
         "  </initials>\n"
         "  <evaluation method=\"Normal\">\n"
         "    <compare modelled=\"M\" measured=\"Y\">" + settings + "</compare>\n"
         "  </evaluation>\n"
         "</layout>\n";
}

// SEQ_CAL: sigma is the only plain parameter.
inline std::string parameterLayout() {
  return layout("A", "", "    <parameter name=\"sigma\" value=\"1\" min=\"0.01\" max=\"10\"/>\n");
}

// SEQ_INP: sigma is static; the store holds the model's own parameter a.
inline std::string inputLayout() {
  return layout("IN", "0.1", "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n");
}

// A tab-separated table as the data table writes it: the header's names and
// the rows' numbers.
struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;

  // The value of the named column at the row; fails the test when missing.
  double at(const std::string& name, int row) const {
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return rows.at(static_cast<size_t>(row)).at(k);
    }
    ADD_FAILURE() << "no column " << name;
    return 0.0;
  }
};

inline Table readTable(const std::string& path) {
  Table table;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return table;
  std::istringstream header(line);
  for (std::string name; std::getline(header, name, '\t');) table.names.push_back(name);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(std::stod(field));
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace sequentialfixtures
