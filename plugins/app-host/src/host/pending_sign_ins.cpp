/*
 * Takes entries out of the pending sign-ins, keeping the arrival queue and the request map in
 * step.
 */
#include "host/pending_sign_ins.h"

#include <algorithm>

namespace corvella::apphost {

std::optional<PendingSignIn> PendingSignIns::take(const std::string& slug, std::uint64_t wanted) {
  auto found = requests.find(slug);
  // A sequence mismatch leaves both the queue and the map untouched.
  if (found == requests.end() || found->second.sequence != wanted) return std::nullopt;
  return remove(slug);
}

std::optional<PendingSignIn> PendingSignIns::remove(const std::string& slug) {
  // The slug is cleared from the queue even when the map holds no request for it.
  queue.erase(std::remove(queue.begin(), queue.end(), slug), queue.end());
  auto found = requests.find(slug);
  if (found == requests.end()) return std::nullopt;
  PendingSignIn entry = std::move(found->second);
  requests.erase(found);
  return entry;
}

}  // namespace corvella::apphost
