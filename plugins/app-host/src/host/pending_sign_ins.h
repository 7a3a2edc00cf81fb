// App sign-ins the shell brokers, waiting for the launcher.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "links/authorize_rules.h"
#include "url/url.h"

namespace corvella::apphost {

struct PendingSignIn {
  core::AuthorizeRequest request;
  core::Url authorize_url;  // as the app window asked for it
  std::uint64_t sequence = 0;
  std::uint64_t window_token = 0;
  bool prompt_none = false;
  bool taken = false;
};

struct PendingSignIns {
  std::deque<std::string> queue;  // slugs in arrival order, each at most once
  std::map<std::string, PendingSignIn> requests;
  std::uint64_t sequence = 0;

  // The request of the slug with exactly this sequence, taken out of queue and map.
  std::optional<PendingSignIn> take(const std::string& slug, std::uint64_t wanted);
  // Takes out the slug's request, whatever its sequence.
  std::optional<PendingSignIn> remove(const std::string& slug);
};

}  // namespace corvella::apphost
