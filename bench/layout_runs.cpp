// Time of one full simulation of a layout read from a layout file, as the RUN
// command and the analyses run it (kOSModelLayout::runmodel): the three
// sediment models oecd_308_A, oecd_308_B and oecd_308_C side by side, each
// writing its six amounts into table columns, over 1,000 and 10,000 rows.
// Reported per simulation and per model step (one model advanced by one row).
//
// Usage: run from the project root, where the release build puts the shipped
// plug-ins into models/:  build/release/bench/layout_runs
// The layout and its data table are written into a temporary directory.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "data/kOSDataTable.h"
#include "layout/kOSModelLayout.h"

namespace {

const char* const kTypes[] = {"oecd_308_A", "oecd_308_B", "oecd_308_C"};
const char* const kAmounts[] = {"Pw", "Mw", "Ps", "Ms", "CO2", "NER"};

// Rates per day, a sediment of 2 % organic carbon and porosity 0.6.
const char kParameters[] =
    "    <parameter name=\"kwpm\" value=\"0.12\"/><parameter name=\"kspm\" value=\"0.05\"/>\n"
    "    <parameter name=\"kspn\" value=\"0.02\"/><parameter name=\"ksmn\" value=\"0.01\"/>\n"
    "    <parameter name=\"kwmc\" value=\"0.03\"/><parameter name=\"ksmc\" value=\"0.015\"/>\n"
    "    <parameter name=\"Koc\" value=\"120\"/><parameter name=\"dKoc\" value=\"0.8\"/>\n"
    "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"D_p\" value=\"0.4\"/>\n"
    "    <parameter name=\"D_m\" value=\"0.5\"/><parameter name=\"theta\" value=\"0.6\"/>\n"
    "    <parameter name=\"Zwc\" value=\"6\"/><parameter name=\"Zs\" value=\"2.5\"/>\n";

// Writes the data table (rows every 0.05 days) and the layout; returns the
// layout's path.
std::string writeLayout(const std::string& directory, int rows) {
  const std::string data = directory + "/data_" + std::to_string(rows) + ".txt";
  {
    std::ofstream table(data);
    table << "t\n";
    for (int r = 0; r < rows; ++r) table << r * 0.05 << "\n";
  }
  const std::string path = directory + "/layout_" + std::to_string(rows) + ".xml";
  std::ofstream layout(path);
  layout << "<layout version=\"0.3\">\n";
  for (const char* type : kTypes) {
    layout << "  <model type=\"" << type << "\" id=\"" << type << "\">\n" << kParameters << "  </model>\n";
  }
  layout << "  <data src=\"" << data << "\" timecol=\"t\">\n";
  for (const char* type : kTypes) {
    for (const char* amount : kAmounts) layout << "    <column>" << type << "_" << amount << "</column>\n";
  }
  layout << "  </data>\n  <parameters/>\n";
  for (const char* type : kTypes) {
    for (const char* amount : kAmounts) {
      layout << "  <connection sourceobj=\"" << type << "\" sourceport=\"" << amount << "\" destdata=\""
             << type << "_" << amount << "\"/>\n";
    }
  }
  layout << "  <initials><initial variable=\"Pw\" value=\"100\"/>";
  for (const char* state : {"Mw", "Ps", "Ms", "CO2", "NER", "Ps0", "Ps1", "Ps2", "Ps3", "Ms0", "Ms1",
                            "Ms2", "Ms3"}) {
    layout << "<initial variable=\"" << state << "\" value=\"0\"/>";
  }
  layout << "</initials>\n  <solver accuracy=\"1e-6\"/>\n</layout>\n";
  return path;
}

}  // namespace

int main() {
  char directory[] = "/tmp/layout_runs_XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  int status = 0;
  for (int rows : {1000, 10000}) {
    const std::string path = writeLayout(directory, rows);
    kOSModelLayout layout(path);
    if (layout.validity() < 1 || layout.models.size() != 3) {
      fprintf(stderr, "layout %s did not load (run from the project root with models/ built)\n",
              path.c_str());
      status = 1;
      break;
    }
    if (!layout.runmodel(nullptr, nullptr)) {  // warm-up, and a check that it solves
      fprintf(stderr, "the simulation failed\n");
      status = 1;
      break;
    }
    const int runs = rows == 1000 ? 50 : 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) layout.runmodel(nullptr, nullptr);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double perRun = elapsed.count() / runs;
    const double steps = 3.0 * (rows - 1);
    printf("3 sediment models, %6d rows: %9.3f ms per simulation, %8.0f ns per model step  "
           "(Pw of C at the end %.6g)\n",
           rows, perRun * 1e3, perRun * 1e9 / steps,
           layout.dataTable()->valueForColumn("oecd_308_C_Pw", rows - 1));
  }
  std::string cleanup = std::string("rm -rf ") + directory;
  if (system(cleanup.c_str()) != 0) status = 1;
  return status;
}
