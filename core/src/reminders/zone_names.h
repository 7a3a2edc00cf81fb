// The names a reminder's "tz" may hold: the zone and link names of the IANA time-zone database,
// built into the program so that the set of accepted names does not depend on what a machine
// happens to have installed. Names are matched exactly, letter case included.
#pragma once

#include <span>
#include <string_view>

namespace corvella::core {

// All 597 names, in ascending byte order.
std::span<const std::string_view> zone_names();

bool is_zone_name(std::string_view name);

}  // namespace corvella::core
