/*
 * Byte and character tests over link text. check_in_app_path combines the length bound,
 * has_refused_char and a test of each path segment before the query and fragment.
 */
#include "links/text_checks.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/text_rules.h"

namespace corvella::core {
namespace {

constexpr std::size_t kMaxInAppPathBytes = 1024;

template <class InClass>
bool all_bytes(std::string_view text, InClass in_class) {
  return std::all_of(text.begin(), text.end(), in_class);
}

// One piece of an in-app path between two '/'. Servers decode the path once before they resolve
// it, so what is hidden behind a percent sign counts as what it decodes to.
bool is_safe_path_piece(std::string_view piece) {
  // Case is folded first, so "%2F" and "%2f" are both caught.
  std::string lower = ascii_lower(piece);
  for (const std::string_view hidden : {"%2f", "%5c", "%00"}) {
    if (lower.find(hidden) != std::string::npos) return false;
  }
  // Only %2e is decoded. "%2e%2E" becomes ".." and is refused, while "a%2e" becomes "a." and
  // passes.
  std::string decoded_dots;
  for (std::size_t i = 0; i < lower.size();) {
    if (lower.compare(i, 3, "%2e") == 0) {
      decoded_dots.push_back('.');
      i += 3;
    } else {
      decoded_dots.push_back(lower[i]);
      ++i;
    }
  }
  return decoded_dots != "." && decoded_dots != "..";
}

}  // namespace

bool has_refused_char(std::string_view text) {
  const auto scalars = decode_utf8(text);
  if (!scalars) return true;
  return std::any_of(scalars->begin(), scalars->end(), [](char32_t c) {
    return c == U'\\' || is_control_char(c) || is_white_space(c);
  });
}

bool is_link_text(std::string_view text) {
  // The cheap length test runs first, so over-long text is never decoded.
  return text.size() <= kMaxLinkBytes && !has_refused_char(text);
}

bool is_user_slug_part(std::string_view text) {
  return all_bytes(text, [](char c) {
    if (c >= '2' && c <= '9') return true;
    if (!is_ascii_lower(c)) return false;
    return std::string_view("aeilou").find(c) == std::string_view::npos;
  });
}

bool is_token_text(std::string_view text) {
  return all_bytes(text, [](char c) {
    return is_ascii_alphanumeric(c) ||
           std::string_view("+-./=_~").find(c) != std::string_view::npos;
  });
}

bool is_plain_id(std::string_view text) {
  return all_bytes(text, [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '_'; });
}

std::optional<std::string> check_in_app_path(std::string_view text) {
  if (text.empty() || text.size() > kMaxInAppPathBytes) return std::nullopt;
  if (text.front() != '/' || text.starts_with("//") || text.starts_with("/\\")) {
    return std::nullopt;
  }
  if (has_refused_char(text)) return std::nullopt;
  // Query and fragment are not split into segments, so dots there do not count.
  std::string_view path_part = text.substr(0, text.find('?'));
  path_part = path_part.substr(0, path_part.find('#'));
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path_part.find('/', start);
    // The text starts with '/', so the first piece is always empty and passes. "/a/../b" yields
    // "", "a", "..", "b" and is refused at "..". When slash is npos, the length wraps to a huge
    // count that substr clamps to the rest.
    if (!is_safe_path_piece(path_part.substr(start, slash - start))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(text);
}

}  // namespace corvella::core
