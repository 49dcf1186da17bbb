// Loading a large layout: 1,000 models of one type, a parameter section that
// binds them all, and one connection that fans out over the type. Prints the
// time to construct the layout (plug-in loading included) for a connection
// from a data column and for one from a model, and for the same models
// without any connection.
//
// The models are those of the test plug-ins "integrator" and "passthrough",
// found beside this program in ../test_models (or in the folder given as the
// first argument).
#include "layout/kOSModelLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/kOSSolver.h"

namespace fs = std::filesystem;

namespace {

const int kModels = 1000;
const int kLoads = 7;

std::string layoutText(const std::string& connection) {
  std::string text = "<layout version=\"0.3\">\n  <data src=\"table.txt\"/>\n";
  text += "  <model type=\"passthrough\" id=\"feed\"/>\n";
  for (int i = 0; i < kModels; ++i) {
    text += "  <model type=\"integrator\" id=\"m" + std::to_string(i) + "\"/>\n";
  }
  text +=
      "  <parameters>\n"
      "    <parameter name=\"area\" value=\"2\" min=\"0\" max=\"10\"/>\n"
      "  </parameters>\n";
  text += "  <connection sourcedata=\"obs\" destobj=\"feed\" destport=\"in\"/>\n";
  text += connection;
  text += "  <initials><initial variable=\"y\" value=\"0\"/></initials>\n</layout>\n";
  return text;
}

struct Figures {
  double medianSeconds;
  int validity;
  size_t inputLinks;
  size_t solverModels;
};

Figures timeLoads(const std::string& file) {
  std::vector<double> seconds;
  Figures figures{0, 0, 0, 0};
  for (int load = 0; load < kLoads; ++load) {
    const auto start = std::chrono::steady_clock::now();
    kOSModelLayout layout(file);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    figures.validity = layout.validity();
    figures.inputLinks = layout.inputLinks.size();
    figures.solverModels = layout.solver->modelsInSolvingOrder().size();
  }
  std::sort(seconds.begin(), seconds.end());
  figures.medianSeconds = seconds[seconds.size() / 2];
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path plugins = argc > 1 ? fs::path(argv[1])
                              : fs::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                    "test_models";
  plugins = fs::absolute(plugins);
  char folder[] = "/tmp/lr_layout_load_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("cannot create a temporary folder\n");
    return 1;
  }
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  fs::create_directory("models");
  for (const char* name : {"integrator", "passthrough"}) {
    const fs::path library = plugins / ("libtestplugin_" + std::string(name) + ".so");
    std::error_code failure;
    fs::copy_file(library, fs::path("models") / library.filename(), failure);
    if (failure) {
      std::printf("cannot copy %s: %s\n", library.c_str(), failure.message().c_str());
      fs::current_path(previous);
      fs::remove_all(folder);
      return 1;
    }
  }
  std::ofstream("table.txt") << "t obs sim\n0 1 0\n1 2 0\n2 3 0\n";

  struct Case {
    const char* label;
    const char* connection;
  };
  const Case cases[] = {
      {"no type connection", ""},
      {"data column -> type",
       "  <connection sourcedata=\"obs\" desttype=\"integrator\" destport=\"in\"/>\n"},
      {"model -> type",
       "  <connection sourceobj=\"feed\" sourceport=\"out\" desttype=\"integrator\" "
       "destport=\"in\" proportion=\"0.5\"/>\n"},
  };
  std::printf("layout load, %d integrator models (median of %d loads)\n", kModels, kLoads);
  int status = 0;
  for (const Case& c : cases) {
    const std::string file = std::string("layout_") + std::to_string(&c - cases) + ".xml";
    std::ofstream(file) << layoutText(c.connection);
    const Figures figures = timeLoads(file);
    std::printf("  %-22s %8.1f ms   validity %d, %zu input links, %zu models stepped\n", c.label,
                figures.medianSeconds * 1e3, figures.validity, figures.inputLinks,
                figures.solverModels);
    if (figures.validity != 1) status = 1;
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  return status;
}
