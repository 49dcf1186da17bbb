// Drives a real layoutrunner server on the loopback interface: the server
// process with its console read through a pipe, and plain TCP clients.
//
// Waits have a generous safety limit so that a broken server fails a test
// instead of hanging it; nothing here measures time. Tests stop a server only
// after its clients have closed and it has printed their disconnection, so
// that the next server's start depends on nothing but the port being free
// (the test of a restart with a client connected aside).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The port that layoutrunner serves on.
constexpr unsigned short kServerPort = 5555;

class ServerProcess {
public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Stops the server when it still runs.
  ~ServerProcess();

  // Starts the program with the arguments in the current working directory,
  // its standard output and error going to the console pipe. False when it
  // could not be started. A process started before is stopped and its
  // console forgotten.
  bool start(const std::string& program, const std::vector<std::string>& args);

  // Waits until the console, from where the previous successful wait ended,
  // holds `text`; then the next wait starts after it. False when the server
  // ends or the safety limit passes first.
  bool waitFor(const std::string& text);

  // Everything the console printed so far.
  const std::string& console() const { return console_; }

  // Waits for the program to end by itself and returns its exit status
  // (-1 when a signal ended it); the console is read to its end.
  int waitForExit();

  // Stops the server by its process id and reaps it. Returns true when it
  // was still running (so it had not died on its own).
  bool stop();

  pid_t pid() const { return pid_; }

private:
  // Reads what the console has; waits up to `timeoutMs` for data. False at
  // the end of the console (the program closed it or ended).
  bool readConsole(int timeoutMs);

  pid_t pid_ = -1;
  int consoleFd_ = -1;
  std::string console_;
  size_t searchFrom_ = 0;
};

class Client {
public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // Closes the connection when it is still open.
  ~Client();

  // Connects to the server's port on 127.0.0.1.
  bool connectToServer();
  // Writes the bytes with one call.
  bool send(const std::string& bytes);
  // Reads until `count` bytes have arrived, the peer closes, or the safety
  // limit passes; returns what arrived.
  std::string receive(size_t count);
  // Writes the bytes again and again and never reads, as a client that
  // ignores its replies. True when the connection fails (the server dropped
  // it); false when the safety limit passes first.
  bool writeWithoutReading(const std::string& bytes);
  // True when bytes are waiting to be read right now.
  bool hasPendingData();
  // Closes the connection normally.
  void close();
  // Closes the connection with a reset (SO_LINGER on, linger 0).
  void reset();

private:
  int fd_ = -1;
};

// The lines of /proc/net/tcp whose local address is `address` (the kernel's
// hexadecimal form, such as "0100007F:15B3") and whose state is LISTEN.
int listeningSocketsOn(const std::string& address);
