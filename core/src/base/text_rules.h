// Text rules on UTF-8: strict validation and repair, scalar values, Unicode white space and
// controls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

// Strict UTF-8: shortest forms only, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Appends `text` with every ill-formed UTF-8 sequence (including encoded surrogates) replaced by
// U+FFFD, each maximal ill-formed subpart once, as the Encoding Standard's UTF-8 decoder does.
void append_repaired_utf8(std::string& out, std::string_view text);

// Number of Unicode scalar values; nothing when the text is not UTF-8.
std::optional<std::size_t> count_scalar_values(std::string_view text);

// The scalar values of the text; nothing when the text is not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// Appends one scalar value encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// U+0000..U+001F and U+007F..U+009F.
bool is_control_char(char32_t c);

// The text without Unicode white space at either end. Bytes that are not UTF-8 are never
// taken for white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace corvella::core
