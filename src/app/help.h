// The help of layoutrunner's command set.
//
// printHelp is the one place that describes the commands to a user: the
// command line "layoutrunner HELP [text]" and the HELP command both print it
// on standard output. In server mode it therefore appears on the server's
// console; the client only gets the HELP command's reply.
#pragma once

#include <string>

// Prints the usage block and every command entry when search is empty;
// otherwise only the entries whose keyword contains search, upper-cased
// (a to z only; nothing is trimmed), and "No command found with "TEXT"."
// when none does. Only keywords are searched, not titles or parameter lines.
void printHelp(std::string search);
