// Wall-clock time as milliseconds since 1970-01-01 UTC.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvella::core {

// Now; 0 when the clock reads before 1970 or the value does not fit.
std::uint64_t unix_time_ms();

// The same rule for a given reading of the wall clock.
std::uint64_t unix_time_ms_at(std::chrono::system_clock::time_point when);

}  // namespace corvella::core
