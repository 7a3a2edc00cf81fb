#include "desktop/desktop_languages.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {
namespace {

constexpr std::size_t kMinPrimaryLetters = 2;
constexpr std::size_t kMaxPrimaryLetters = 8;
constexpr std::size_t kMaxSubtagChars = 8;

// "ll" or "lll" letters, then subtags of 1 to 8 letters or digits, each after one "-".
bool is_language_tag(std::string_view tag) {
  const std::size_t primary_end = std::min(tag.find('-'), tag.size());
  const std::string_view primary = tag.substr(0, primary_end);
  if (primary.size() < kMinPrimaryLetters || primary.size() > kMaxPrimaryLetters) return false;
  if (!std::all_of(primary.begin(), primary.end(), is_ascii_alpha)) return false;
  std::string_view rest = tag.substr(primary_end);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "-"
    const std::size_t end = std::min(rest.find('-'), rest.size());
    const std::string_view subtag = rest.substr(0, end);
    if (subtag.empty() || subtag.size() > kMaxSubtagChars) return false;
    if (!std::all_of(subtag.begin(), subtag.end(), is_ascii_alphanumeric)) return false;
    rest.remove_prefix(end);
  }
  return true;
}

std::string tag_of(std::string_view locale_name) {
  const std::size_t cut = std::min(locale_name.find('.'), locale_name.find('@'));
  std::string tag(locale_name.substr(0, std::min(cut, locale_name.size())));
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

bool is_named_locale(std::string_view tag) {
  const std::string lower = ascii_lower(tag);
  return lower != "c" && lower != "posix";
}

}  // namespace

std::vector<std::string> web_language_tags(const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> tags;
  std::vector<std::string> seen;
  for (std::string_view name : locale_names) {
    if (tags.size() == kMaxWebLanguages) break;
    std::string tag = tag_of(name);
    if (!is_named_locale(tag) || !is_language_tag(tag)) continue;
    std::string folded = ascii_lower(tag);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(std::move(folded));
    tags.push_back(std::move(tag));
  }
  if (tags.empty()) tags.emplace_back(kDefaultWebLanguage);
  return tags;
}

}  // namespace corvella::core
