/*
 * Parses untrusted JSON through a SAX builder that assembles the tree itself, so excess depth,
 * duplicate members and out-of-range numbers fail as they arrive and stop the parse.
 * parse_json_strict screens size, byte-order mark and NUL bytes before the parser runs, then turns
 * the builder's first recorded failure, or a thrown exception, into a JsonError. The read_*
 * functions check a value's exact JSON kind and range. RecordReader finds fields by name or by
 * array position and keeps only the first FieldError until finish(). Both writers dump compactly,
 * replacing invalid UTF-8.
 */
#include "base/json_strict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace corvella::core {
namespace {

using nlohmann::json;

// Builds the document from the parser's events, refusing too deep nesting, a member given
// twice and numbers out of range as soon as they are seen. Returning false stops the parser.
class StrictDomBuilder final : public nlohmann::json_sax<json> {
 public:
  // Holds references to the root and the options; parse_json_strict keeps both on its stack for
  // the builder's whole life.
  StrictDomBuilder(json& root, const JsonReadOptions& options) : root_(root), options_(options) {}

  bool null() override { return place(nullptr); }
  bool boolean(bool value) override { return place(value); }
  bool number_integer(number_integer_t value) override {
    // Integers from 0 up arrive as number_unsigned, so a zero here was written "-0"; it is
    // kept as the float it denotes, which no integer reader accepts.
    if (value == 0) return place(-0.0);
    return place(value);
  }
  bool number_unsigned(number_unsigned_t value) override { return place(value); }
  bool number_float(number_float_t value, const string_t&) override {
    if (!std::isfinite(value)) return fail(JsonErrorKind::NumberOutOfRange, "number out of range");
    return place(value);
  }
  bool string(string_t& value) override { return place(std::move(value)); }
  bool binary(binary_t&) override { return fail(JsonErrorKind::Syntax, "binary value"); }

  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool key(string_t& name) override {
    auto& members = stack_.back()->get_ref<json::object_t&>();
    // try_emplace inserts a null placeholder that the value event fills through member_slot_; map
    // nodes do not move, so the slot stays valid while later members are inserted. With KeepLast,
    // a repeated name resets the existing slot to null and the later value overwrites it.
    auto [slot, inserted] = members.try_emplace(std::move(name));
    if (!inserted) {
      if (options_.duplicates == DuplicateMembers::Fail) {
        return fail(JsonErrorKind::DuplicateMember, "member given twice");
      }
      slot->second = nullptr;
    }
    member_slot_ = &slot->second;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // The parser itself refuses a number that overflows a double (1e999), before number_float.
    constexpr int kNumberOverflow = 406;
    if (error.id == kNumberOverflow) {
      return fail(JsonErrorKind::NumberOutOfRange, "number out of range");
    }
    return fail(JsonErrorKind::Syntax, "syntax error at byte " + std::to_string(position));
  }

  const std::optional<JsonError>& failure() const { return failure_; }

 private:
  // Never stops the parse; only open and fail return false.
  bool place(json value) {
    put(std::move(value));
    return true;
  }

  // With no open container the value becomes the root; in an array it is appended; in an object it
  // goes to the slot set by the preceding key event. An array element's address is pushed only by
  // open, and nothing is appended to that array again until close pops it, so the pointer cannot
  // dangle.
  json* put(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.get_ref<json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<json::array_t&>().back();
    }
    *member_slot_ = std::move(value);
    return member_slot_;
  }

  bool open(json::value_t kind) {
    // Checked before anything is built: with max_depth 2, "[[1]]" parses, but the third "[" of
    // "[[[1]]]" finds two open containers and fails.
    if (stack_.size() >= options_.max_depth) {
      return fail(JsonErrorKind::TooDeep, "nested too deeply");
    }
    stack_.push_back(put(json(kind)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  // Returning false makes the parser stop; should it still report more, only the first failure is
  // kept.
  bool fail(JsonErrorKind kind, std::string message) {
    if (!failure_) failure_ = JsonError{kind, std::move(message)};
    return false;
  }

  json& root_;
  const JsonReadOptions& options_;
  std::vector<json*> stack_;  // the open arrays and objects, innermost last
  json* member_slot_ = nullptr;
  std::optional<JsonError> failure_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

template <class Unsigned>
Result<Unsigned, std::string> read_unsigned(const json& value) {
  // True for both signed and unsigned kinds but not for floats, so 1.0 and 1e2 are refused here.
  if (!value.is_number_integer()) return err(std::string("expected an unsigned integer"));
  // Values built in code hold small non-negative numbers as signed integers.
  if (!value.is_number_unsigned() && value.get_ref<const json::number_integer_t&>() < 0) {
    return err(std::string("expected an unsigned integer, not a negative one"));
  }
  const auto number = value.get<json::number_unsigned_t>();
  // With read_u8, 255 passes and 300 gives "out of range".
  if (number > std::numeric_limits<Unsigned>::max()) return err(std::string("out of range"));
  return static_cast<Unsigned>(number);
}

std::string dump_compact(const auto& value) {
  // Strings built by the shell are UTF-8; should one not be, U+FFFD stands in for the bad bytes
  // instead of the writer throwing.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<json, JsonError> parse_json_strict(std::string_view text, std::size_t max_bytes,
                                          const JsonReadOptions& options) {
  // Checked first, so an oversized text is never scanned or parsed.
  if (text.size() > max_bytes) {
    return err(
        JsonError{JsonErrorKind::TooLarge, "more than " + std::to_string(max_bytes) + " bytes"});
  }
  if (text.starts_with(kByteOrderMark)) {
    return err(JsonError{JsonErrorKind::Syntax, "byte-order mark"});
  }
  // The parser takes a NUL byte for the end of the input and would accept "{}\0junk". No JSON
  // text holds one (inside strings it must be escaped), so any NUL byte refuses the text.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return err(JsonError{JsonErrorKind::Syntax, "syntax error at byte " + std::to_string(nul)});
  }
  try {
    json root;
    StrictDomBuilder builder(root, options);
    // strict mode makes the parser require the input to end after the value.
    const bool parsed = json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
    // A failure recorded by the builder wins over the parser's own result; "not JSON" is left for
    // a failed parse that recorded none.
    if (parsed && !builder.failure()) return root;
    if (builder.failure()) return err(*builder.failure());
    return err(JsonError{JsonErrorKind::Syntax, "not JSON"});
  } catch (const std::bad_alloc&) {
    // An allocation failure counts as too large, like a text over the byte cap.
    return err(JsonError{JsonErrorKind::TooLarge, "out of memory"});
  } catch (const std::exception& e) {
    return err(JsonError{JsonErrorKind::Syntax, e.what()});
  }
}

Result<std::uint64_t, std::string> read_u64(const json& value) {
  return read_unsigned<std::uint64_t>(value);
}
Result<std::uint32_t, std::string> read_u32(const json& value) {
  return read_unsigned<std::uint32_t>(value);
}
Result<std::uint16_t, std::string> read_u16(const json& value) {
  return read_unsigned<std::uint16_t>(value);
}
Result<std::uint8_t, std::string> read_u8(const json& value) {
  return read_unsigned<std::uint8_t>(value);
}

Result<std::int64_t, std::string> read_i64(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get_ref<const json::number_unsigned_t&>();
    // Above the largest int64, e.g. 9223372036854775808, the value is refused; negatives come
    // through the signed branch, and floats, including "-0", are refused.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return err(std::string("out of range"));
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get_ref<const json::number_integer_t&>();
  return err(std::string("expected an integer"));
}

Result<std::string, std::string> read_string(const json& value) {
  if (!value.is_string()) return err(std::string("expected a string"));
  return value.get_ref<const json::string_t&>();
}

Result<bool, std::string> read_bool(const json& value) {
  if (!value.is_boolean()) return err(std::string("expected a boolean"));
  return value.get<bool>();
}

std::string FieldError::text() const { return field.empty() ? reason : field + ": " + reason; }

RecordReader::RecordReader(const json& value, std::initializer_list<std::string_view> fields,
                           RecordForm form)
    : RecordReader(value, std::vector<std::string_view>(fields), form) {}

// The second constructor does the work; the initializer-list form only copies the names into a
// vector.
RecordReader::RecordReader(const json& value, std::vector<std::string_view> fields, RecordForm form)
    : value_(value), fields_(std::move(fields)) {
  if (value_.is_array()) {
    const std::size_t most = fields_.size();
    // Four fields with min_array_values 2 accept arrays of 2 to 4 values ("expected 2 to 4
    // values"); without it, exactly 4. A minimum above the field count is clamped to it.
    const std::size_t least = std::min(form.min_array_values.value_or(most), most);
    array_fits_ = value_.size() >= least && value_.size() <= most;
    if (!array_fits_) {
      fail("", least == most ? "expected " + std::to_string(most) + " values"
                             : "expected " + std::to_string(least) + " to " + std::to_string(most) +
                                   " values");
    }
  } else if (value_.is_object()) {
    if (form.unknown_members_fail) {
      // Members come in name order, and only the first unknown name is reported.
      for (const auto& [name, member] : value_.get_ref<const json::object_t&>()) {
        if (std::find(fields_.begin(), fields_.end(), name) == fields_.end()) {
          fail(name, "unknown member");
          break;
        }
      }
    }
  } else {
    fail("", "expected an object or an array");
  }
}

const json* RecordReader::find(std::string_view field) const {
  if (value_.is_object()) {
    const auto& members = value_.get_ref<const json::object_t&>();
    auto member = members.find(field);
    return member == members.end() ? nullptr : &member->second;
  }
  // A field not in the list gets position fields_.size(), never below the array's size when it
  // fits, so it reads as missing, as do trailing fields left off.
  if (array_fits_) {
    const auto position = static_cast<std::size_t>(
        std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
    if (position < value_.size()) return &value_[position];
  }
  return nullptr;
}

const json* RecordReader::find_or_fail(std::string_view field) {
  const json* value = find(field);
  // A record that is neither an object nor an array already failed in the constructor, so no
  // second failure is added for it.
  if (value == nullptr && (value_.is_object() || value_.is_array())) fail(field, "missing field");
  return value;
}

void RecordReader::fail(std::string_view field, std::string reason) {
  // Later failures are dropped, so the report names the first problem in reading order.
  if (!failure_) failure_ = FieldError{std::string(field), std::move(reason)};
}

Status<FieldError> RecordReader::finish() const {
  if (failure_) return err(*failure_);
  return Unit{};
}

std::optional<std::string> RecordReader::string(std::string_view field) {
  return required(field, read_string);
}
std::optional<bool> RecordReader::boolean(std::string_view field) {
  return required(field, read_bool);
}
std::optional<std::uint64_t> RecordReader::u64(std::string_view field) {
  return required(field, read_u64);
}
std::optional<std::uint32_t> RecordReader::u32(std::string_view field) {
  return required(field, read_u32);
}
std::optional<std::uint16_t> RecordReader::u16(std::string_view field) {
  return required(field, read_u16);
}
std::optional<std::int64_t> RecordReader::i64(std::string_view field) {
  return required(field, read_i64);
}

// ordered_json keeps insertion order, so members come out as they were added.
std::string write_json_compact(const nlohmann::ordered_json& value) { return dump_compact(value); }

// nlohmann::json stores object members in a name-sorted map, so the same compact dump emits them
// sorted at every level.
std::string write_json_sorted(const json& value) { return dump_compact(value); }

}  // namespace corvella::core
