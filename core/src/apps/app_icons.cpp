/*
 * Decides which fetched bodies are usable icons and which manifest entry names the icon path.
 * Manifest text is parsed strictly, up to kManifestMaxBytes, with the last of any duplicate
 * members kept. The first "icons" entry that passes is_wanted_icon supplies its "src". Icon
 * bodies, and the start of Base64 text the launcher offers, go to the PNG checks of icon_header.
 */
#include "apps/app_icons.h"

#include <algorithm>
#include <sstream>

#include "apps/icon_header.h"
#include "base/ascii.h"
#include "base/encoding.h"
#include "base/json_strict.h"

namespace corvella::core {
namespace {

constexpr std::string_view kIconFolder = "/icons/";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::size_t kIconNameMaxChars = 80;
// Four Base64 characters stand for three bytes: the header's 33 bytes are 44 characters.
constexpr std::size_t kHeaderBase64Chars = kPngHeaderBytes / 3 * 4;

// The length test runs before substr, so the name's length can never underflow. For example,
// "/icons/app-1.png" gives the name "app-1", which then must be at most 80 characters of letters,
// digits and '-'.
bool is_icon_src(std::string_view src) {
  if (src.size() < kIconFolder.size() + kPngSuffix.size() || !src.starts_with(kIconFolder) ||
      !src.ends_with(kPngSuffix))
    return false;
  auto name = src.substr(kIconFolder.size(), src.size() - kIconFolder.size() - kPngSuffix.size());
  return name.size() <= kIconNameMaxChars && std::all_of(name.begin(), name.end(), [](char c) {
           return is_ascii_alphanumeric(c) || c == '-';
         });
}

// A missing or non-string "purpose" counts as "any". Otherwise the text is split on white space,
// so "maskable any" passes and "maskable" alone does not.
bool serves_any_purpose(const nlohmann::json& entry) {
  auto purpose = entry.find("purpose");
  if (purpose == entry.end() || !purpose->is_string()) return true;
  std::istringstream words(purpose->get<std::string>());
  std::string word;
  while (words >> word) {
    if (word == "any") return true;
  }
  return false;
}

bool is_wanted_icon(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  auto src = entry.find("src");
  auto sizes = entry.find("sizes");
  return src != entry.end() && src->is_string() && is_icon_src(src->get<std::string>()) &&
         sizes != entry.end() && sizes->is_string() && sizes->get<std::string>() == "192x192" &&
         serves_any_purpose(entry);
}

}  // namespace

bool is_usable_icon(std::string_view bytes) { return check_icon(bytes, kIconMaxBytes).ok(); }

std::optional<std::string> manifest_icon_path(std::string_view manifest_text) {
  JsonReadOptions options;
  // With the last member kept, {"icons":[],"icons":[...]} is read by its second "icons".
  options.duplicates = DuplicateMembers::KeepLast;
  auto manifest = parse_json_strict(manifest_text, kManifestMaxBytes, options);
  if (!manifest || !manifest.value().is_object()) return std::nullopt;
  auto icons = manifest.value().find("icons");
  if (icons == manifest.value().end() || !icons->is_array()) return std::nullopt;
  for (const auto& entry : *icons) {
    if (is_wanted_icon(entry)) return entry["src"].get<std::string>();
  }
  return std::nullopt;
}

bool is_base64_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_alphanumeric(c) || c == '+' || c == '/' || c == '=';
  });
}

bool is_offered_icon(std::string_view base64_text) {
  // Shorter text decodes whatever it holds. Text that fails to decode is never an offered icon,
  // and the header check rejects a start too short to hold a header.
  const auto start = base64_decode(base64_text.substr(0, kHeaderBase64Chars));
  if (!start) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(start->data()), start->size());
  return check_icon_header(bytes).ok();
}

}  // namespace corvella::core
