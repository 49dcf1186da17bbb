// The layout and sample files of the tests of the sample runs (RUN_SAMPLE,
// DO_SERIES, DO_PRED_SERIES, DO_BEST_SERIES), in process and through the
// program.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace samplerunfixtures {

// The measurements: Pw = 100·e^(-0.3t) with noise; Pw_obs2 a second set.
inline const char* const kData =
    "time Pw_obs Pw_obs2\n"
    "0 100 100\n"
    "1 75.28 73.9\n"
    "2 54.08 55.2\n"
    "3 41.16 40.3\n"
    "4 29.02 30.1\n"
    "5 23.01 22.4\n";

inline const char* const kNormal =
    "  <evaluation method=\"Normal\">\n"
    "    <compare modelled=\"Pw\" measured=\"Pw_obs\"><settings><sigma>2</sigma></settings>"
    "</compare>\n"
    "  </evaluation>\n";

// One oecd_308_A model whose parent in the water decays as
// Pw = Pw@0·e^(-kwpm·t); the store holds Pw@0[m1] (the initial value of Pw
// in m1) and kwpm. A negative kwpm fails the model's parameter check, so its
// simulation fails. columns go into the data element, evaluation after the
// connections.
inline std::string sampleLayout(const std::string& columns = "",
                                const std::string& evaluation = kNormal,
                                const std::string& connections = "") {
  return "<layout version=\"1.0\">\n"
         "  <model type=\"oecd_308_A\" id=\"m1\">\n"
         "    <parameter name=\"kwpm\" value=\"0.3\"/><parameter name=\"kspm\" value=\"0.1\"/>\n"
         "    <parameter name=\"kspn\" value=\"0.01\"/><parameter name=\"ksmn\" value=\"0.01\"/>\n"
         "    <parameter name=\"kwmc\" value=\"0.05\"/><parameter name=\"ksmc\" value=\"0.05\"/>\n"
         "    <parameter name=\"Koc\" value=\"10\"/><parameter name=\"dKoc\" value=\"1\"/>\n"
         "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"D_p\" value=\"0\"/>\n"
         "    <parameter name=\"D_m\" value=\"0\"/><parameter name=\"theta\" value=\"0.5\"/>\n"
         "    <parameter name=\"Zwc\" value=\"10\"/><parameter name=\"Zs\" value=\"1\"/>\n"
         "  </model>\n"
         "  <data src=\"data.txt\" timecol=\"time\"><column>Pw</column>" + columns + "</data>\n"
         "  <parameters>\n"
         "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n"
         "    <parameter name=\"kwpm\" value=\"0.3\"/>\n"
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw\"/>\n" + connections +
         evaluation +
         "  <solver accuracy=\"1e-9\"/>\n"
         "</layout>\n";
}

// A sample row: the parameters' values and the burn-in flag.
struct SampleRow {
  double pw0;
  double kwpm;
  int burnIn;
};

// A sample file as a sampler writes it (the columns that matter here).
inline std::string sampleText(const std::vector<SampleRow>& rows,
                              const std::string& header = "step\tPw@0_m1_\tkwpm\tburn_in") {
  std::ostringstream text;
  text << header << "\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    text << r << "\t" << rows[r].pw0 << "\t" << rows[r].kwpm << "\t" << rows[r].burnIn << "\n";
  }
  return text.str();
}

}  // namespace samplerunfixtures
