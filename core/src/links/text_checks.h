// Checks on the text of links, paths, tokens and ids: the characters no link may carry, the
// character classes of slugs, tokens and ids, and the in-app paths an app window may open. None
// of them logs or fails loudly: a refusal is false or an absent result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::core {

// Links longer than this are refused before anything else is asked of them.
inline constexpr std::size_t kMaxLinkBytes = 2048;

// True when the text holds a character that no link or path may carry: a C0 or C1 control, a
// Unicode white-space character or a backslash. Text that is not UTF-8 counts as holding one,
// since its characters cannot be told.
bool has_refused_char(std::string_view text);

// At most kMaxLinkBytes and no refused character.
bool is_link_text(std::string_view text);

// Character classes; each is true when every byte is in the class, so the empty text passes.
// 2-9 and a-z without a, e, i, l, o, u: the groups of a user-made app's slug.
bool is_user_slug_part(std::string_view text);
// A-Z, a-z, 0-9 and + - . / = _ ~: access tokens and proofs.
bool is_token_text(std::string_view text);
// A-Z, a-z, 0-9, - and _: hand-off ids, bridge request ids, session ids.
bool is_plain_id(std::string_view text);

// A path with optional query and fragment that an app window may open on its own origin: 1 to
// 1024 bytes, starting with one '/', no refused character, and no path segment that is a dot
// segment or hides '/', '\' or NUL behind percent-encoding. Gives the whole text back unchanged.
std::optional<std::string> check_in_app_path(std::string_view text);

}  // namespace corvella::core
