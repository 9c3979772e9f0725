/*
 * Lists the process's own descriptors through /proc/self/fd, a Linux interface, and shuts down the
 * sockets that have the given local port and a connected peer.
 */
#include "sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <vector>

namespace {

// The local port of a TCP socket, or -1 for anything else.
int localPortOf(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return -1;
  // Ports are stored in network byte order; ntohs makes them comparable with localPort.
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return -1;
}

bool isConnected(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  return getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0;
}

}  // namespace

void shutdownAllConnections(int localPort) {
  // The numbers are gathered first, so closedir() has released the listing's own descriptor before
  // any is examined.
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') fds.push_back(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  for (int fd : fds) {
    // The listening socket has the same port but no peer.
    if (localPortOf(fd) == localPort && isConnected(fd)) shutdown(fd, SHUT_RDWR);
  }
}
