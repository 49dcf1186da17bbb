// The layouts of the sampler fixtures M and M2 (see SamplerFixtures.h), for
// the tests and the samplers' benchmark.
#pragma once

#include <string>

namespace samplerfixtures {

inline const char* kData =
    "time Pw_obs\n0 100\n1 75.28\n2 54.08\n3 41.16\n4 29.02\n5 23.01\n";

// Fixture M; zwc is the model's water depth (-1 makes every evaluation
// fail), extraParameters goes into the parameter store.
inline std::string layoutM(const std::string& extraParameters = "",
                           const std::string& zwc = "10") {
  return "<layout version=\"1.0\">\n"
         "  <model type=\"oecd_308_A\" id=\"m1\">\n"
         "    <parameter name=\"kwpm\" value=\"0.3\"/><parameter name=\"kspm\" value=\"0.1\"/>\n"
         "    <parameter name=\"kspn\" value=\"0.01\"/><parameter name=\"ksmn\" value=\"0.01\"/>\n"
         "    <parameter name=\"kwmc\" value=\"0.05\"/><parameter name=\"ksmc\" value=\"0.05\"/>\n"
         "    <parameter name=\"Koc\" value=\"10\"/><parameter name=\"dKoc\" value=\"1\"/>\n"
         "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"D_p\" value=\"0\"/>\n"
         "    <parameter name=\"D_m\" value=\"0\"/><parameter name=\"theta\" value=\"0.5\"/>\n"
         "    <parameter name=\"Zwc\" value=\"" + zwc + "\"/><parameter name=\"Zs\" value=\"1\"/>\n"
         "  </model>\n"
         "  <data src=\"data.txt\" timecol=\"time\"><column>Pw</column></data>\n"
         "  <parameters>\n"
         "    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n" + extraParameters +
         "  </parameters>\n"
         "  <connection sourceobj=\"m1\" sourceport=\"Pw\" destdata=\"Pw\"/>\n"
         "  <evaluation method=\"Normal\">\n"
         "    <compare modelled=\"Pw\" measured=\"Pw_obs\"><settings><sigma>2</sigma></settings>"
         "</compare>\n"
         "  </evaluation>\n"
         "  <solver accuracy=\"1e-9\"/>\n"
         "</layout>\n";
}

// Fixture M2: M that also samples kwpm (a parameter of every model: the id
// of Pw@0 names the model whose initial value it is).
inline std::string layoutM2() { return layoutM("    <parameter name=\"kwpm\" value=\"0.3\"/>\n"); }

}  // namespace samplerfixtures
