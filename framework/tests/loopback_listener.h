// A listening TCP socket on 127.0.0.1, on a port the system picks, for the local HTTP servers of
// the network tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace corvella::fw::testing {

struct LoopbackListener {
  int fd = -1;  // the caller closes it
  std::uint16_t port = 0;
};

inline std::optional<LoopbackListener> open_loopback_listener(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return LoopbackListener{fd, ntohs(address.sin_port)};
}

}  // namespace corvella::fw::testing
