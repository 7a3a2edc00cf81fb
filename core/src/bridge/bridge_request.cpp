/*
 * Turns a posted bridge body into either a strict RawRequest or, failing that, only the version
 * and id needed to address an error answer. read_bridge_message parses once with duplicate members
 * refused. On success it tries the strict record and falls back to head_of on the same parsed
 * value. It parses a second time, keeping the last duplicate, only when the first parse failed on
 * a member given twice. raw_request_of and head_of serve both the public readers and
 * read_bridge_message, so every path applies the same checks.
 */
#include "bridge/bridge_request.h"

#include <utility>

#include "base/json_strict.h"
#include "links/text_checks.h"

namespace corvella::core {
namespace {

using nlohmann::json;

// Passes "args" through unchanged, whatever JSON type it has; its shape is left to the handler.
Result<json, std::string> any_value(const json& value) { return value; }

Result<RawRequest, std::string> raw_request_of(const json& value) {
  // Takes the object form or an array of at least four values; an unknown member fails the whole
  // record.
  RecordReader record(value, {"v", "id", "cap", "method", "args", "activation"},
                      {.unknown_members_fail = true, .min_array_values = 4});
  RawRequest request;
  auto v = record.u32("v");
  auto id = record.string("id");
  auto cap = record.string("cap");
  auto method = record.string("method");
  request.args = record.optional("args", any_value);
  // The field reads above only record their failures, and finish reports them, so v, id, cap and
  // method are dereferenced below only when each was read.
  CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);

  // The reader takes null for an absent optional member; only "args" may be null.
  if (const json* activation = record.find("activation"); activation != nullptr) {
    // A present member holding JSON null fails this boolean check, where optional() would have
    // taken it as absent; an absent member leaves the false default.
    if (!activation->is_boolean()) return err(std::string("activation: expected a boolean"));
    request.activation = activation->get<bool>();
  }
  request.v = *v;
  request.id = std::move(*id);
  request.cap = std::move(*cap);
  request.method = std::move(*method);
  return request;
}

std::optional<BridgeRequestHead> head_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto& members = value.get_ref<const json::object_t&>();
  const auto v = members.find("v");
  const auto id = members.find("id");
  // A missing v or id, or an id that is not a string, gives no head, so no error answer can be
  // addressed.
  if (v == members.end() || id == members.end() || !id->second.is_string()) return std::nullopt;
  auto number = read_u32(v->second);
  if (!number) return std::nullopt;
  const auto& id_text = id->second.get_ref<const json::string_t&>();
  // The id is echoed in answers, so an id failing is_bridge_request_id gives no head at all.
  if (!is_bridge_request_id(id_text)) return std::nullopt;
  return BridgeRequestHead{*number, id_text};
}

}  // namespace

Result<RawRequest, std::string> read_raw_request(std::string_view body) {
  auto parsed = parse_json_strict(body, kMaxBridgeBodyBytes);
  if (!parsed) return err(std::move(parsed).error().message);
  return raw_request_of(*parsed);
}

std::optional<BridgeRequestHead> read_bridge_request_head(std::string_view body) {
  auto parsed =
      parse_json_strict(body, kMaxBridgeBodyBytes, {.duplicates = DuplicateMembers::KeepLast});
  if (!parsed) return std::nullopt;
  return head_of(*parsed);
}

BridgeMessageReading read_bridge_message(std::string_view body) {
  auto parsed = parse_json_strict(body, kMaxBridgeBodyBytes);
  if (parsed) {
    auto request = raw_request_of(*parsed);
    // A strict success carries no head, so the two fields are never both set here.
    if (request) return {std::move(request).value(), std::nullopt};
    // Without a member given twice the lenient reading would build this same value.
    return {std::nullopt, head_of(*parsed)};
  }
  // Both readings take the same steps up to the first member given twice, so any other failure
  // is the lenient reading's too.
  if (parsed.error().kind != JsonErrorKind::DuplicateMember) return {};
  // Only on this path is the body parsed a second time, keeping the last value of each duplicate
  // member.
  return {std::nullopt, read_bridge_request_head(body)};
}

bool is_bridge_request_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxBridgeRequestIdBytes && is_plain_id(id);
}

}  // namespace corvella::core
