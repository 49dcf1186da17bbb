// The thin socket layer under the command server: the listening socket and
// the few hooks through which the server asks the platform about its socket
// calls. Everything here is plain POSIX sockets; the hooks keep the server's
// loop free of platform error conventions.
#pragma once

// Start-up hook of the socket layer, called before the first socket is made.
// POSIX sockets need no start-up, so it does nothing.
void init_sockets();

// The error number of the last failed socket call (errno).
int getErrorCode();

// True when the result of a socket call is negative, that is, an error.
bool serr(int result);

// True when a socket handle is negative: no socket, or a free client slot.
bool sinval(int handle);

// A TCP socket bound to the port on the loopback address 127.0.0.1, ready
// for listen; -1 on failure, after "[Error]: Failed to create socket (%d)"
// or "[Error]: Failed to bind to port %d (%d)" with the error number.
//
// Only the loopback interface is bound: the server has no authentication and
// its commands read and write files at paths that the client names, so it
// must not be reachable from other machines (they reach it through an SSH
// tunnel). The address is not marked reusable, so a restart can find the
// port still taken for a while after connections were closed.
int make_socket(unsigned short port);
