// The command interpreter: one command request in, one command reply out.
//
// A request is "@", the command keyword, then "|" and each parameter, then a
// line feed ("@RUN|pars.txt|out.txt\n"). processcmd checks the frame, the
// keyword, the number of parameters, the validity level of the layout and
// the numeric parameters, then runs the command on the layout in `setup` to
// completion and returns the reply: a text that starts with "@" and ends with
// a line feed. It prints nothing itself; the operations it runs print their
// progress and problems on standard output, and report to it whether they did
// what the request asked. The reply follows from that: "@<KEYWORD>
// completed." when they did, "@<KEYWORD> failed." when one did not (MCMC_HAARIO
// answers as MCMC does), and EVAL's "@EVAL returned <score>", whose score is
// the largest double (1.79769e+308) when it could not evaluate. A parameter
// file that cannot be loaded (unreadable, or without a parameter line) stops
// its command: nothing runs and no output is written.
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
// The same; *carriedOut (when not null) tells whether the request was carried
// out: true for a completion reply and for an EVAL with a finite score, false
// for a failure, the not-understood and not-valid replies, a numeric check's
// reply and EVAL's largest double. Offline mode's exit status follows it.
std::string processcmd(std::string request, bool* carriedOut);

// The numeric checks of command parameters. A field is valid only when the
// conversion consumes all of it (leading white space is skipped, anything
// after the number is not).
// A real number, finite; the value is stored only when valid.
bool readRealParameter(const std::string& field, double* value);
// A base-10 integer within the range of int; the value is stored only when
// valid.
bool readIntParameter(const std::string& field, int* value);
