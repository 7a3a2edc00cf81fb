// Strict JSON reading and compact JSON writing.
//
// Reading is for untrusted text: a byte cap applies before parsing, nesting is limited while
// parsing (before anything is built), a member given twice fails, nothing but JSON white space
// may follow the value, and numbers keep their exact kind so that readers can refuse a
// fraction or an exponent where an integer belongs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"

namespace corvella::core {

enum class JsonErrorKind {
  TooLarge,          // over the byte cap (or out of memory)
  Syntax,            // not exactly one JSON value, or not UTF-8
  TooDeep,           // nesting beyond the limit
  DuplicateMember,   // a member name given twice in one object
  NumberOutOfRange,  // a number no double can hold (e.g. 1e999)
};

struct JsonError {
  JsonErrorKind kind;
  std::string message;
};

enum class DuplicateMembers {
  Fail,      // a member given twice makes the document invalid
  KeepLast,  // a later member replaces an earlier one of the same name
};

struct JsonReadOptions {
  std::size_t max_depth = 128;  // arrays and objects nested at most this deep
  DuplicateMembers duplicates = DuplicateMembers::Fail;
};

// Parses the whole text as one JSON value. Texts longer than max_bytes are refused unread.
// Integers come out as number_unsigned (0 and up) or number_integer (negative); a fraction,
// an exponent, "-0" or an integer beyond 64 bits comes out as number_float. Objects keep
// their members in byte order of the names. A leading byte-order mark is refused.
Result<nlohmann::json, JsonError> parse_json_strict(std::string_view text, std::size_t max_bytes,
                                                    const JsonReadOptions& options = {});

// Exact readers: the value must already have the JSON kind asked for; no conversion from a
// float (1.0, 1e2), a string or a boolean. The error is a short reason text.
Result<std::uint64_t, std::string> read_u64(const nlohmann::json& value);
Result<std::uint32_t, std::string> read_u32(const nlohmann::json& value);
Result<std::uint16_t, std::string> read_u16(const nlohmann::json& value);
Result<std::uint8_t, std::string> read_u8(const nlohmann::json& value);
Result<std::int64_t, std::string> read_i64(const nlohmann::json& value);
Result<std::string, std::string> read_string(const nlohmann::json& value);
Result<bool, std::string> read_bool(const nlohmann::json& value);

// A reader that also takes null, as nothing: for members that must be present but may be null.
//   record.required("etag", nullable(read_string))
template <class Read>
auto nullable(Read read) {
  using Value = std::decay_t<
      decltype(std::declval<std::invoke_result_t<Read, const nlohmann::json&>>().value())>;
  return [read](const nlohmann::json& value) -> Result<std::optional<Value>, std::string> {
    if (value.is_null()) return std::optional<Value>();
    CORVELLA_TRY(read_value, read(value));
    return std::optional<Value>(std::move(read_value));
  };
}

struct FieldError {
  std::string field;  // empty when the record as a whole is wrong
  std::string reason;

  // "field: reason", or the reason alone.
  std::string text() const;
};

// FieldError::text as an error mapper: CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
inline std::string field_error_text(const FieldError& error) { return error.text(); }

// How a record may be written besides its plain object form.
struct RecordForm {
  // A member whose name is not one of the fields makes the record invalid; by default such
  // members are ignored.
  bool unknown_members_fail = false;
  // The array form may leave off trailing fields (which then read as missing) down to this
  // many values; by default it holds exactly one value per field.
  std::optional<std::size_t> min_array_values;
};

// Reads one record that is given either as an object (members by name) or in array form (one
// value per field, in record order). Reading goes on after a failure so that callers can read
// every field and check finish() once; the first failure is the one reported.
//
//   RecordReader record(value, {"name", "value", "sessionId", "expiresAt"});
//   auto name = record.string("name");
//   auto expires = record.u64("expiresAt");
//   CORVELLA_TRY_STATUS_OR(record.finish(), field_error_text);
class RecordReader {
 public:
  template <class Read>
  using ReadValue = std::decay_t<
      decltype(std::declval<std::invoke_result_t<Read, const nlohmann::json&>>().value())>;

  // The reader refers to `value`, which must outlive it.
  RecordReader(const nlohmann::json& value, std::initializer_list<std::string_view> fields,
               RecordForm form = {});
  RecordReader(const nlohmann::json& value, std::vector<std::string_view> fields,
               RecordForm form = {});

  // The field's value; nullptr when the record lacks it. Records no failure.
  const nlohmann::json* find(std::string_view field) const;

  // A field that must be present; `read` maps the value to Result<T, reason text>.
  template <class Read>
  auto required(std::string_view field, Read read) -> std::optional<ReadValue<Read>> {
    const nlohmann::json* value = find_or_fail(field);
    if (value == nullptr) return std::nullopt;
    return take(field, read(*value));
  }

  // A field that may be missing or null (both give nothing without a failure).
  template <class Read>
  auto optional(std::string_view field, Read read) -> std::optional<ReadValue<Read>> {
    const nlohmann::json* value = find(field);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return take(field, read(*value));
  }

  std::optional<std::string> string(std::string_view field);
  std::optional<bool> boolean(std::string_view field);
  std::optional<std::uint64_t> u64(std::string_view field);
  std::optional<std::uint32_t> u32(std::string_view field);
  std::optional<std::uint16_t> u16(std::string_view field);
  std::optional<std::int64_t> i64(std::string_view field);

  bool ok() const { return !failure_.has_value(); }
  Status<FieldError> finish() const;

 private:
  const nlohmann::json* find_or_fail(std::string_view field);
  void fail(std::string_view field, std::string reason);

  template <class T>
  std::optional<T> take(std::string_view field, Result<T, std::string> read) {
    if (!read) {
      fail(field, std::move(read).error());
      return std::nullopt;
    }
    return std::move(read).value();
  }

  const nlohmann::json& value_;
  std::vector<std::string_view> fields_;
  bool array_fits_ = false;  // array form with an acceptable number of values
  std::optional<FieldError> failure_;
};

// Compact text (no white space) with object members in the value's own order: insertion order
// for ordered_json, so records come out in their field order.
std::string write_json_compact(const nlohmann::ordered_json& value);

// Compact text with object members in byte order of their names at every level.
std::string write_json_sorted(const nlohmann::json& value);

}  // namespace corvella::core
