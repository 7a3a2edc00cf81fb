// Building scripts that the shell runs in pages. Values never become code: each one is written
// as a JavaScript literal and put where the script's template expects a literal.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::core {

// The text as a JSON string literal with everything outside printable ASCII escaped, which is
// also a JavaScript string literal in every engine (U+2028 and U+2029 included). Bytes that are
// not UTF-8 become U+FFFD.
std::string script_string_literal(std::string_view text);

// The template with every occurrence of each placeholder replaced by its value, in one pass from
// the start: a value is never searched again, so a value that holds a placeholder's name stays
// as it is. Where two placeholders could match at one place the first listed wins.
std::string fill_script_template(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace corvella::core
