#include "windows/main_frame_fence.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace corvella::core {
namespace {

constexpr std::string_view kRegexSpecials = ".*+?^$()[]{}|\\";
// Schemes whose documents come from the page itself, never from the network.
constexpr std::string_view kLocalSchemes[] = {"data:", "blob:"};

// The engine's URL filters are regular expressions over the whole address.
std::string literal_prefix_filter(std::string_view prefix) {
  std::string filter = "^";
  for (const char c : prefix) {
    if (kRegexSpecials.find(c) != std::string_view::npos) filter += '\\';
    filter += c;
  }
  return filter;
}

nlohmann::json pass(std::string_view prefix) {
  return {{"trigger", {{"url-filter", literal_prefix_filter(prefix)}}},
          {"action", {{"type", "ignore-previous-rules"}}}};
}

}  // namespace

std::string main_frame_fence_rules(const std::vector<std::string>& origins) {
  nlohmann::json rules = nlohmann::json::array();
  rules.push_back(
      {{"trigger",
        {{"url-filter", ".*"}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}}},
       {"action", {{"type", "block"}}}});
  // The path's slash ends the origin, so a longer host that begins with the same name is no
  // match.
  for (const auto& origin : origins) rules.push_back(pass(origin + "/"));
  for (const auto scheme : kLocalSchemes) rules.push_back(pass(scheme));
  return rules.dump();
}

}  // namespace corvella::core
