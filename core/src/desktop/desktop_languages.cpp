/*
 * Turns C library locale names into web language tags: tag_of cuts the codeset and modifier and
 * swaps underscores for hyphens, is_named_locale drops C and POSIX, is_language_tag checks the
 * shape, and web_language_tags keeps the first spelling of each tag under a case-insensitive
 * comparison, up to kMaxWebLanguages of them.
 */
#include "desktop/desktop_languages.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {
namespace {

constexpr std::size_t kMinPrimaryLetters = 2;
constexpr std::size_t kMaxPrimaryLetters = 8;

// A language of 2 to 8 letters, then subtags of 1 to 8 letters or digits, each after one "-".
bool is_language_tag(std::string_view tag) {
  // With no '-' find gives npos, which the min clamps to the whole tag.
  const std::string_view primary = tag.substr(0, std::min(tag.find('-'), tag.size()));
  if (primary.size() < kMinPrimaryLetters || primary.size() > kMaxPrimaryLetters) return false;
  return std::all_of(primary.begin(), primary.end(), is_ascii_alpha) && are_language_subtags(tag);
}

std::string tag_of(std::string_view locale_name) {
  // The cut falls at whichever of '.' or '@' comes first: "sr_RS@latin" gives "sr_RS", then
  // "sr-RS"; with neither, the whole name is kept.
  const std::size_t cut = std::min(locale_name.find('.'), locale_name.find('@'));
  std::string tag(locale_name.substr(0, std::min(cut, locale_name.size())));
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

bool is_named_locale(std::string_view tag) {
  const std::string lower = ascii_lower(tag);
  // Compared lower-cased, so "c", "Posix" and "POSIX" are all dropped.
  return lower != "c" && lower != "posix";
}

}  // namespace

std::vector<std::string> web_language_tags(const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> tags;
  std::vector<std::string> seen;
  for (std::string_view name : locale_names) {
    // Checked before each name, so once 16 tags are kept the remaining names are not examined.
    if (tags.size() == kMaxWebLanguages) break;
    std::string tag = tag_of(name);
    if (!is_named_locale(tag) || !is_language_tag(tag)) continue;
    std::string folded = ascii_lower(tag);
    // seen holds lower-cased copies while tags keep the first spelling: "en_US" then "EN_us" keeps
    // only "en-US".
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(std::move(folded));
    tags.push_back(std::move(tag));
  }
  if (tags.empty()) tags.emplace_back(kDefaultWebLanguage);
  return tags;
}

}  // namespace corvella::core
