// App sign-ins the shell brokers, waiting for the launcher.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace corvella::apphost {

struct PendingSignIn {
  std::string url;
};

struct PendingSignIns {
  std::deque<std::string> queue;  // slugs in arrival order
  std::map<std::string, PendingSignIn> requests;
  std::uint64_t sequence = 0;
};

}  // namespace corvella::apphost
