#include "ServerHarness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ProgramRun.h"

namespace {

// Safety limit of every wait: far beyond what any step takes, even under the
// sanitizers on a busy machine.
constexpr int kSafetyLimitMs = 60000;
constexpr int kPollSliceMs = 200;

}  // namespace

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop();
  if (consoleFd_ >= 0) ::close(consoleFd_);
}

bool ServerProcess::start(const std::string& program, const std::vector<std::string>& args) {
  if (pid_ > 0) stop();
  if (consoleFd_ >= 0) ::close(consoleFd_);
  consoleFd_ = -1;
  console_.clear();
  searchFrom_ = 0;
  pid_t pid = startProgram(program, args, &consoleFd_);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

bool ServerProcess::readConsole(int timeoutMs) {
  if (consoleFd_ < 0) return false;
  pollfd p{consoleFd_, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[4096];
  ssize_t got = read(consoleFd_, buffer, sizeof buffer);
  if (got <= 0) {
    ::close(consoleFd_);
    consoleFd_ = -1;
    return false;
  }
  console_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool ServerProcess::waitFor(const std::string& text) {
  // Where the text can still begin: the console read so far holds it nowhere
  // before. A server that prints much while the test waits must not make the
  // wait search its whole console again after every read.
  size_t scanFrom = searchFrom_;
  // The limit counts whole time: a read that finds data at once takes far
  // less than a poll slice.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyLimitMs);
  for (;;) {
    size_t at = console_.find(text, scanFrom);
    if (at != std::string::npos) {
      searchFrom_ = at + text.size();
      return true;
    }
    if (console_.size() >= scanFrom + text.size()) scanFrom = console_.size() - text.size() + 1;
    if (std::chrono::steady_clock::now() >= limit || !readConsole(kPollSliceMs)) break;
  }
  // The console may have delivered the text together with its end.
  size_t at = console_.find(text, scanFrom);
  if (at == std::string::npos) return false;
  searchFrom_ = at + text.size();
  return true;
}

int ServerProcess::waitForExit() {
  while (readConsole(kPollSliceMs)) {
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServerProcess::stop() {
  if (pid_ <= 0) return false;
  int status = 0;
  bool running = waitpid(pid_, &status, WNOHANG) == 0;
  if (running) {
    kill(pid_, SIGTERM);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return running;
}

Client::~Client() { close(); }

bool Client::connectToServer() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(kServerPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool Client::send(const std::string& bytes) {
  return fd_ >= 0 &&
         ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(bytes.size());
}

std::string Client::receive(size_t count) {
  std::string received;
  for (int waited = 0; fd_ >= 0 && received.size() < count && waited < kSafetyLimitMs;
       waited += kPollSliceMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    char buffer[4096];
    size_t want = std::min(sizeof buffer, count - received.size());
    ssize_t got = recv(fd_, buffer, want, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

bool Client::writeWithoutReading(const std::string& bytes) {
  // A server that reads on for ever without dropping the client must end
  // the writing too, so the limit counts whole time, not only the waits.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyLimitMs);
  while (fd_ >= 0 && std::chrono::steady_clock::now() < limit) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
        errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return true;
  }
  return false;
}

bool Client::hasPendingData() {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

void Client::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Client::reset() {
  if (fd_ < 0) return;
  linger abort{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close();
}

int listeningSocketsOn(const std::string& address) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == address && state == "0A") ++count;
  }
  return count;
}
