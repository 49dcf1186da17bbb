// The command interpreter: one command request in, one command reply out.
//
// A request is "@", the command keyword, then "|" and each parameter, then a
// line feed ("@RUN|pars.txt|out.txt\n"). processcmd checks the frame, the
// keyword, the number of parameters, the validity level of the layout and
// the numeric parameters, then runs the command on the layout in `setup` to
// completion and returns the reply: a text that starts with "@" and ends with
// a line feed. It prints nothing itself; the operations it runs print their
// progress and problems on standard output. The outcome of an operation shows
// in its messages and files, not in the reply: a command that passed its
// checks always gets its completion reply.
//
// Both the command server (one call per received chunk) and offline mode (one
// call with the request built from the command line) use it.
#pragma once

#include <string>

class kOSModelLayout;

// The one layout of the process. Program start-up creates it before the first
// request and never replaces or releases it; every command but HELP works on
// it, so what a command changes stays for the commands after it.
extern kOSModelLayout* setup;

// Handles one request (see above). `setup` must be set for every keyword but
// HELP. Not reentrant.
std::string processcmd(std::string request);

// The numeric checks of command parameters. A field is valid only when the
// conversion consumes all of it (leading white space is skipped, anything
// after the number is not).
// A real number, finite; the value is stored only when valid.
bool readRealParameter(const std::string& field, double* value);
// A base-10 integer within the range of int; the value is stored only when
// valid.
bool readIntParameter(const std::string& field, int* value);
