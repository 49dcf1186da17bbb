// Small layouts for the command and program tests, written into the test's
// working directory. The model is the test plug-in "linear" (y' = a, so with
// y(0) = 0 the simulated column is a·t exactly), compared by the
// Nash-Sutcliffe error model with a measured column.
#pragma once

#include <string>

namespace layoutfixtures {

// Rows at t = 0..3; the measurements deviate from a·t at t = 2 only.
inline const char* kData =
    "time y_obs\n"
    "0 0\n"
    "1 1\n"
    "2 3\n"
    "3 3\n";

// The sections before the evaluation; extraModels goes after the model m1.
inline std::string layoutHead(const std::string& extraModels = "") {
  return "<?xml version=\"1.0\"?>\n"
         "<layout version=\"0.2\">\n"
         "  <model type=\"linear\" id=\"m1\"/>\n" +
         extraModels +
         "  <data src=\"data.txt\" timecol=\"time\">\n"
         "    <column>y_sim</column>\n"
         "  </data>\n"
         "  <distribution name=\"flat\" type=\"uniform\" min=\"0\" max=\"10\"/>\n"
         "  <parameters>\n"
         "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n"
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
         "  <initials>\n"
         "    <initial variable=\"y\" value=\"0\"/>\n"
         "  </initials>\n";
}

inline const char* kEvaluation =
    "  <evaluation method=\"NS\">\n"
    "    <compare modelled=\"y_sim\" measured=\"y_obs\"/>\n"
    "  </evaluation>\n";

// Validity 2: runnable and evaluable.
inline std::string evaluableLayout(const std::string& extraModels = "") {
  return layoutHead(extraModels) + kEvaluation + "</layout>\n";
}

// Validity 2 with one script of the phase ("pre" or "post"): the command
// reads the exchange table in.txt and writes the table out.txt, which is
// read back.
inline std::string scriptLayout(const std::string& phase, const std::string& command) {
  return evaluableLayout("  <script command=\"" + command + "\" phase=\"" + phase +
                         "\" inputtable=\"in.txt\" outputtable=\"out.txt\" inputparams=\"p.txt\" "
                         "order=\"1\"/>\n");
}

// Validity 1: runnable, nothing to compare.
inline std::string runnableLayout() { return layoutHead() + "</layout>\n"; }

// Validity 0: no data table.
inline const char* kInvalidLayout =
    "<?xml version=\"1.0\"?>\n"
    "<layout version=\"0.2\">\n"
    "  <model type=\"linear\" id=\"m1\"/>\n"
    "</layout>\n";

// NS score of a·t against the measurements over rows 1..3: the mean of the
// measured values is 7/3, the total sum of squares 8/3.
inline double nsScore(double a) {
  const double obs[] = {1, 3, 3};
  double residual = 0;
  for (int t = 1; t <= 3; ++t) residual += (obs[t - 1] - a * t) * (obs[t - 1] - a * t);
  return residual / (8.0 / 3.0);
}

}  // namespace layoutfixtures
