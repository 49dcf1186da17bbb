// Operations that commands name but that this build does not contain yet.
//
// The command interpreter parses and checks these commands completely and
// runs every other step of their rows; only the operation itself is missing.
// Each stand-in says so on standard output and changes nothing. Delete a
// stand-in here when its operation is built.
#include <cstdio>

#include "layout/kOSModelLayout.h"

namespace {

void reportUnavailable(const char* command) {
  printf("[Error]: Command %s is not available in this build.\n", command);
}

}  // namespace

// Analyses.

void kOSModelLayout::MCMC_Haario(int, int, std::string) { reportUnavailable("MCMC_HAARIO"); }

