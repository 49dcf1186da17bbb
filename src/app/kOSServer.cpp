#include "app/kOSServer.h"

#include <algorithm>
#include <cstdio>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/sockets.h"

std::string makeCommandFancy(std::string text) {
  if (text.size() < 2) return "";
  std::string echo = text.substr(1, text.size() - 2);
  std::replace(echo.begin(), echo.end(), '|', ' ');
  return echo;
}

namespace {

// Prints one console line holding a slot number and makes it visible at once:
// the console of a server is often a pipe or a log file, where the line would
// otherwise wait in the buffer while a long command runs.
void consoleLine(const char* format, int slot) {
  printf(format, slot);
  fflush(stdout);
}

}  // namespace

int kOSServer::run(int port, Handler handler) {
  int clients[kMaxClients];
  std::fill(clients, clients + kMaxClients, -1);

  const int listener = make_socket(static_cast<unsigned short>(port));
  if (sinval(listener)) {
    printf("[Error]: make_socket() failed\n");
    return 1;
  }
  if (serr(listen(listener, kMaxClients))) {
    printf("[Error]: listen failed (%d)\n", getErrorCode());
    return 1;
  }
  printf("Listening on port #%d....\n", port);

  char chunk[kChunkSize + 1];
  for (;;) {
    fflush(stdout);

    // The listening socket is watched only while a slot is free: a waiting
    // connection would keep it readable and the loop would spin. The
    // connection stays queued (backlog 5) until a client leaves.
    const int freeSlot =
        static_cast<int>(std::find(clients, clients + kMaxClients, -1) - clients);
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    if (freeSlot < kMaxClients) {
      FD_SET(listener, &readable);
      highest = listener;
    }
    for (int slot = 0; slot < kMaxClients; ++slot) {
      if (sinval(clients[slot])) continue;
      FD_SET(clients[slot], &readable);
      highest = std::max(highest, clients[slot]);
    }

    if (serr(select(highest + 1, &readable, nullptr, nullptr, nullptr))) {
      printf("[Error]: select failed (%d)\n", getErrorCode());
      return 1;
    }

    // The clients to read in this pass, taken before a new connection can
    // occupy a slot: a client accepted now waits for the next pass.
    bool readSlot[kMaxClients];
    for (int slot = 0; slot < kMaxClients; ++slot)
      readSlot[slot] = !sinval(clients[slot]) && FD_ISSET(clients[slot], &readable);

    if (freeSlot < kMaxClients && FD_ISSET(listener, &readable)) {
      const int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept (the peer gave up meanwhile) leaves the slot free. A
      // descriptor that select cannot watch could never be served.
      if (!sinval(sock) && sock >= FD_SETSIZE) {
        close(sock);
      } else if (!sinval(sock)) {
        clients[freeSlot] = sock;
        consoleLine("*** Client %d connected ***\n", freeSlot);
      }
    }

    for (int slot = 0; slot < kMaxClients; ++slot) {
      if (!readSlot[slot]) continue;
      const int sock = clients[slot];
      const ssize_t got = recv(sock, chunk, kChunkSize, 0);
      if (got <= 0) {
        consoleLine("*** Client %d disconnected ***\n", slot);
        close(sock);
        clients[slot] = -1;
        continue;
      }
      chunk[got] = '\0';
      const std::string request(chunk);
      printf("Client %d: %s\n", slot, makeCommandFancy(request).c_str());
      fflush(stdout);
      const std::string reply = handler(request);
      printf("Me: %s\n", makeCommandFancy(reply).c_str());
      fflush(stdout);
      // One send of the whole reply. A client that has reset its connection
      // must not end the server with SIGPIPE, and the signal is suppressed
      // for this call only: ignoring it for the whole process would pass the
      // ignored signal on to the commands that the layout's scripts start.
      //
      // The send never waits: a client that keeps writing but never reads
      // its replies would otherwise fill the connection's buffers and stop
      // the server for every client inside send. A reply is a short line
      // and the buffers hold many, so a client that follows the protocol
      // (one request, then its reply) always has room. A reply that does not
      // fit whole, or a connection that failed, ends that client: what it
      // would read next could only be the torn rest of a reply.
      const ssize_t sent = send(sock, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent != static_cast<ssize_t>(reply.size())) {
        consoleLine("*** Client %d disconnected ***\n", slot);
        close(sock);
        clients[slot] = -1;
      }
    }
  }
}
