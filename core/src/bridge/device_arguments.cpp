/*
 * Normalises a request's "args" for the device handlers and builds the confirmation texts for
 * share, print and other gesture-only capabilities. share_lines supplies the lines of the share
 * body in confirmation_text. first_chars cuts each line by scalar values rather than bytes.
 */
#include "bridge/device_arguments.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text_rules.h"

namespace corvella::core {
namespace {

using nlohmann::json;

// The first `count` scalar values of UTF-8 text. JSON strings are always UTF-8; should a byte
// not start a scalar value it still counts as one, so the cut never splits a sequence.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    // Each step takes one byte, then skips every following continuation byte (10xxxxxx); for "é!"
    // (C3 A9 21) with count 1 the cut ends at pos 2.
    ++pos;
    while (pos < text.size() && (static_cast<std::uint8_t>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

}  // namespace

Result<json, std::string> device_args_object(const std::optional<json>& args) {
  // Absent and null both become {}, so the handlers check keys on a single shape.
  if (!args || args->is_null()) return json::object();
  if (args->is_object()) return *args;
  return err(std::string("arguments must be an object"));
}

Status<std::string> check_device_arg_keys(const json& object,
                                          std::initializer_list<std::string_view> allowed) {
  if (!object.is_object()) return ok();
  for (const auto& [name, value] : object.get_ref<const json::object_t&>()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return err(std::string("unknown argument"));
    }
  }
  return ok();
}

std::vector<std::string> share_lines(const std::optional<json>& args) {
  std::vector<std::string> lines;
  if (!args || !args->is_object()) return lines;
  for (const std::string_view name : {"title", "text", "url"}) {
    const auto member = args->find(name);
    if (member == args->end() || !member->is_string()) continue;
    const std::string_view trimmed = trim_white_space(member->get_ref<const json::string_t&>());
    // Duplicates are compared after trimming but before the cut, so a title "Hi " and a text "Hi"
    // give one line.
    if (trimmed.empty() || std::find(lines.begin(), lines.end(), trimmed) != lines.end()) continue;
    // A line longer than kShareLineMaxChars scalar values is cut, not refused.
    lines.emplace_back(first_chars(trimmed, kShareLineMaxChars));
  }
  return lines;
}

ConfirmationText confirmation_text(std::string_view app_name, std::string_view capability_id,
                                   const std::optional<json>& args) {
  const std::string name(app_name);
  if (capability_id == "share") {
    constexpr std::string_view kNext = "Pick where to send this next.";
    std::string body;
    for (const std::string& line : share_lines(args)) body.append(line).append("\n");
    // A blank line separates the share lines from the closing sentence; with no lines the body is
    // that sentence alone.
    if (!body.empty()) body.append("\n");
    body.append(kNext);
    return {"Share from " + name, body, "Share\u2026", "Cancel"};
  }
  if (capability_id == "print") {
    return {"Print from " + name,
            "The system\u2019s print window opens next, where you choose a printer or save a PDF.",
            "Print\u2026", "Cancel"};
  }
  // Any other capability gets a generic question with an empty body.
  return {"Allow " + name + " to do this?", "", "Allow", "Cancel"};
}

}  // namespace corvella::core
