// The desktop's languages as the web speaks them. The desktop names them as C library locales
// ("pt_BR.UTF-8", "sr_RS@latin", "C"), most wanted first; pages read them as language tags
// (navigator.languages, Accept-Language, the default of Intl).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::core {

inline constexpr std::size_t kMaxWebLanguages = 16;
// What a desktop that names no language ("C", "POSIX") speaks.
inline constexpr std::string_view kDefaultWebLanguage = "en-US";

// The locale names as language tags, in their order: the codeset (".UTF-8") and the modifier
// ("@euro") are dropped and "_" becomes "-" ("pt_BR.UTF-8" -> "pt-BR"). "C", "POSIX" and names
// that are no language ("", "1x", "en_US!") are left out, and so is a tag already listed (in any
// case). At most kMaxWebLanguages tags; kDefaultWebLanguage alone when none is left.
std::vector<std::string> web_language_tags(const std::vector<std::string_view>& locale_names);

}  // namespace corvella::core
