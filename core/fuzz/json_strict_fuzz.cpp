// Reads arbitrary bytes with the strict JSON reader and checks that whatever it accepts is
// written as valid UTF-8 that reads back as the same value, in both member orders. One strict
// parse and one read-back per input keep the target fast; the lenient reading parses the input
// again only when a member was given twice.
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
constexpr JsonReadOptions kLastWins{.max_depth = 32,
                                    .duplicates = corvella::core::DuplicateMembers::KeepLast};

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
  if (!strict) {
    (void)strict.error().message;
    // Refusing duplicates is the only difference between the two readings: up to the first
    // member given twice they take the same steps, so any other failure is the same failure for
    // the lenient reading and only a duplicate is worth reading again.
    if (strict.error().kind != corvella::core::JsonErrorKind::DuplicateMember) return 0;
    const auto last_wins = corvella::core::parse_json_strict(input, kCap, kLastWins);
    if (last_wins) read_as_records(*last_wins);
    return 0;
  }
  read_as_records(*strict);

  const std::string sorted = corvella::core::write_json_sorted(*strict);
  require(corvella::core::is_valid_utf8(sorted));
  require(corvella::core::write_json_compact(nlohmann::ordered_json(*strict)) == sorted);
  // The read-back goes through the lenient reading, so that on a text without duplicates it
  // must give what the strict one gave.
  const auto reread = corvella::core::parse_json_strict(sorted, kCap, kLastWins);
  require(reread.ok() && corvella::core::write_json_sorted(*reread) == sorted);
  return 0;
}
