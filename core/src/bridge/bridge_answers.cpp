#include "bridge/bridge_answers.h"

#include <array>

#include "base/json_strict.h"

namespace corvella::core {

std::string_view bridge_error_code_word(BridgeErrorCode code) {
  constexpr std::array<std::string_view, kBridgeErrorCodeCount> kWords = {"unsupported",
                                                                          "invalid_argument",
                                                                          "too_large",
                                                                          "busy",
                                                                          "denied",
                                                                          "needs_permission",
                                                                          "needs_update",
                                                                          "disabled",
                                                                          "refused_by_store",
                                                                          "unsupported_device",
                                                                          "unsupported_platform",
                                                                          "not_declared",
                                                                          "needs_user_activation",
                                                                          "cancelled",
                                                                          "failed"};
  const auto index = static_cast<std::size_t>(code);
  return index < kWords.size() ? kWords[index] : std::string_view{};
}

std::string bridge_error_answer(std::uint32_t v, std::string_view id, BridgeErrorCode code,
                                std::string_view message) {
  // nlohmann::json keeps object members in a std::map, i.e. in byte order of their names.
  nlohmann::json answer = nlohmann::json::object();
  answer["v"] = v;
  answer["id"] = std::string(id);
  answer["ok"] = false;
  answer["error"] = {{"code", std::string(bridge_error_code_word(code))},
                     {"message", std::string(message)}};
  return write_json_sorted(answer);
}

std::string bridge_success_answer(std::uint32_t v, std::string_view id,
                                  const nlohmann::json& result) {
  nlohmann::json answer = nlohmann::json::object();
  answer["v"] = v;
  answer["id"] = std::string(id);
  answer["ok"] = true;
  answer["result"] = result;
  return write_json_sorted(answer);
}

}  // namespace corvella::core
