#include "app/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void init_sockets() {}

int getErrorCode() { return errno; }

bool serr(int result) { return result < 0; }

bool sinval(int handle) { return handle < 0; }

int make_socket(unsigned short port) {
  init_sockets();

  // Close-on-exec: the shell commands of a layout's scripts must not inherit
  // the server's sockets (a background job would keep the port taken).
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sinval(sock)) {
    printf("[Error]: Failed to create socket (%d)\n", getErrorCode());
    return -1;
  }

  // A server stopped with clients connected leaves the port's connections
  // in TIME_WAIT for about a minute; without this a restart could not bind
  // until then. On Linux it still refuses a second listener on the port.
  // Should it fail, bind reports whatever follows from that.
  const int reuse = 1;
  (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);

  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (serr(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address))) {
    const int error = getErrorCode();
    printf("[Error]: Failed to bind to port %d (%d)\n", port, error);
    close(sock);
    return -1;
  }
  return sock;
}
