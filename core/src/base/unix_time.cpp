#include "base/unix_time.h"

namespace corvella::core {

std::uint64_t unix_time_ms_at(std::chrono::system_clock::time_point when) {
  using std::chrono::milliseconds;
  // Converting to the coarser milliseconds only divides, so it cannot overflow, and a
  // non-negative signed count always fits the unsigned result.
  const auto since_epoch = when.time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<milliseconds>(since_epoch).count();
  return static_cast<std::uint64_t>(ms);
}

std::uint64_t unix_time_ms() { return unix_time_ms_at(std::chrono::system_clock::now()); }

}  // namespace corvella::core
