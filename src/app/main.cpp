// layoutrunner: loads one model layout and runs commands on it.
//
//   layoutrunner                          prints how to start it (status 1)
//   layoutrunner HELP [text]              prints the command help (status 0)
//   layoutrunner layout.xml               server mode
//   layoutrunner layout.xml CMD [p1 ...]  offline mode: runs one command;
//                                         status 0 when it was carried out
//                                         (completed, or EVAL with a finite
//                                         score), else 1
//
// After a layout has loaded and can run, the layout graph is written to
// "model_layout.dot" in the working directory. The layout stays alive until
// the process ends: every command of a session works on it.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/help.h"
#include "app/kOSServer.h"
#include "layout/kOSModelLayout.h"

namespace {

// The one request that the command line's arguments after the layout make:
// "@", the keyword, "|" and each parameter, and a line feed. Arguments are
// taken as they are, so one holding "|" gives several fields and an empty
// one none.
std::string requestFromArguments(int argc, char** argv) {
  std::string request = std::string("@") + argv[2];
  for (int i = 3; i < argc; ++i) request += std::string("|") + argv[i];
  return request + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("[Error]: Specify the layout filename or type \"HELP\".\n");
    return 1;
  }

  // The help needs neither a layout nor the plug-ins.
  if (std::string(argv[1]) == "HELP") {
    printHelp(argc > 2 ? argv[2] : "");
    return 0;
  }

  setup = new kOSModelLayout(argv[1]);
  // A layout that lost elements at load says how many, before any refusal.
  setup->printNotLoaded();
  if (setup->validity() < 1) {
    printf("Model setup is invalid to run.\n");
    return 1;
  }
  // A graph that cannot be written is reported there; the layout still runs.
  setup->saveLayoutGraph("model_layout.dot");

  // Server mode serves until a socket call fails, then ends with status 1.
  if (argc == 2) return kOSServer::run(5555, processcmd);

  printf("*** Offline mode ***\n");
  bool carriedOut = false;
  const std::string reply = processcmd(requestFromArguments(argc, argv), &carriedOut);
  // The reply keeps its own line feed, so an empty line follows.
  printf("Result: %s\n", reply.c_str() + 1);
  // A script sees what the reply says: 0 only for a request carried out.
  return carriedOut ? 0 : 1;
}
