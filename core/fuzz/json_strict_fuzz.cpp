// Reads arbitrary bytes with the strict JSON reader and checks that whatever it accepts is
// written as valid UTF-8 that reads back as the same value, in both member orders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_strict.h"
#include "base/text_rules.h"

namespace {

using corvella::core::JsonReadOptions;
using nlohmann::json;

constexpr std::size_t kCap = 1 << 20;

void require(bool holds) {
  if (!holds) std::abort();
}

// Reads the value as the record shapes the shell uses, which must never throw or crash.
void read_as_records(const json& value) {
  corvella::core::RecordReader request(value, {"v", "id", "cap", "method", "args", "activation"},
                                       {.unknown_members_fail = true, .min_array_values = 4});
  (void)request.u32("v");
  (void)request.string("id");
  (void)request.optional(
      "args", [](const json& args) -> corvella::core::Result<json, std::string> { return args; });
  (void)request.optional("activation", corvella::core::read_bool);
  (void)request.finish();

  corvella::core::RecordReader cache(value, {"body", "etag", "fetched_at_ms", "max_age_s"});
  (void)cache.required("etag", corvella::core::nullable(corvella::core::read_string));
  (void)cache.u64("fetched_at_ms");
  (void)cache.u16("max_age_s");
  (void)cache.i64("body");
  (void)cache.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto strict = corvella::core::parse_json_strict(input, kCap, {.max_depth = 32});
  const auto last_wins = corvella::core::parse_json_strict(
      input, kCap, {.max_depth = 32, .duplicates = corvella::core::DuplicateMembers::KeepLast});
  if (!strict) {
    (void)strict.error().message;
    if (last_wins) read_as_records(*last_wins);
    return 0;
  }
  // Refusing duplicates is the only difference between the two readings.
  require(last_wins.ok() && *last_wins == *strict);
  read_as_records(*strict);

  const std::string sorted = corvella::core::write_json_sorted(*strict);
  require(corvella::core::is_valid_utf8(sorted));
  require(corvella::core::write_json_compact(nlohmann::ordered_json(*strict)) == sorted);
  const auto reread = corvella::core::parse_json_strict(sorted, kCap, {.max_depth = 32});
  require(reread.ok() && corvella::core::write_json_sorted(*reread) == sorted);
  return 0;
}
