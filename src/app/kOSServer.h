// The TCP command server of layoutrunner's server mode.
//
// kOSServer::run listens on one port of the loopback address and serves up to
// five clients at a time from one select loop on the main thread. Every chunk
// that a client sends (at most 512 bytes per receive) is one command request:
// it goes to the handler (processcmd in the program), and the handler's reply
// goes back to that client. While the handler runs no other client is served;
// their data waits in the system's buffers. The server neither joins a
// request sent in several pieces nor splits a chunk holding several requests:
// a client sends one request per write and waits for its reply. A reply is
// sent without waiting: a client that leaves so many replies unread that the
// next one no longer fits into its connection's buffers is disconnected, so
// that it cannot stop the server for the others.
//
// The console shows the conversation: "Listening on port #5555....", one line
// per connection and disconnection, and for every request the client's line
// ("Client 0: RUN out.txt") and the reply ("Me: RUN completed."), both in
// their echo form (makeCommandFancy). The console is flushed whenever the
// server waits, so it can be followed through a pipe or a log file.
#pragma once

#include <string>

class kOSServer {
public:
  // Request handler: takes one request, returns the reply to send back.
  typedef std::string (*Handler)(std::string);

  // Serves for ever; returns 1 only when a socket call of the server fails
  // (the socket cannot be made or bound, listen fails, select fails, also
  // when a signal interrupts it), after printing the reason.
  static int run(int port, Handler handler);

  // Number of client slots, and the most bytes taken by one receive.
  static const int kMaxClients = 5;
  static const int kChunkSize = 512;
};

// The echo form of a request or reply, as the console shows it: the text
// without its first and last character (the "@" and the line feed), every "|"
// replaced by a blank. A text shorter than two characters gives "".
// "@RUN|p.txt|out.txt\n" gives "RUN p.txt out.txt".
std::string makeCommandFancy(std::string text);
