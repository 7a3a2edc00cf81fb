#include "updates/app_update_feed.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/encoding.h"
#include "base/json_strict.h"
#include "updates/minisign.h"

namespace corvella::core {
namespace {

struct SemVer {
  std::vector<std::string_view> numbers;
  std::vector<std::string_view> pre_release;
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool valid_identifier(std::string_view part, bool numeric_no_leading_zero) {
  if (part.empty()) return false;
  for (char c : part) {
    if (!is_ascii_alphanumeric(c) && c != '-') return false;
  }
  return !(numeric_no_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0');
}

std::optional<SemVer> parse_semver(std::string_view text) {
  text = text.substr(0, text.find('+'));
  SemVer version;
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = split_dots(text.substr(dash + 1));
    for (auto part : version.pre_release)
      if (!valid_identifier(part, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  version.numbers = split_dots(text);
  if (version.numbers.size() != 3) return std::nullopt;
  for (auto part : version.numbers)
    if (!all_digits(part) || part.size() > 18 || (part.size() > 1 && part[0] == '0'))
      return std::nullopt;
  return version;
}

int compare_numeric(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  return left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
}

int compare_identifier(std::string_view left, std::string_view right) {
  bool left_number = all_digits(left);
  bool right_number = all_digits(right);
  if (left_number && right_number) return compare_numeric(left, right);
  if (left_number != right_number) return left_number ? -1 : 1;
  return left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
}

}  // namespace

Result<AppRelease, std::string> parse_update_feed(std::string_view text) {
  auto parsed = parse_json_strict(text, kUpdateFeedCap);
  if (!parsed) return err("the update feed is not JSON: " + parsed.error().message);
  const auto& feed = parsed.value();
  if (!feed.is_object() || !feed.contains("version") || !feed.contains("platforms"))
    return err(std::string("the update feed lacks a version or platforms"));
  auto version = read_string(feed.at("version"));
  if (!version || !parse_semver(version.value()))
    return err(std::string("the update feed's version is not a semantic version"));
  const auto& platforms = feed.at("platforms");
  if (!platforms.is_object() || !platforms.contains(kUpdatePlatformKey))
    return err(std::string("the update feed has no release for ") + kUpdatePlatformKey);
  const auto& release = platforms.at(kUpdatePlatformKey);
  if (!release.is_object() || !release.contains("url") || !release.contains("signature"))
    return err(std::string("the update feed's release lacks its url or signature"));
  auto url = read_string(release.at("url"));
  auto signature = read_string(release.at("signature"));
  if (!url || !signature) return err(std::string("the update feed's release is malformed"));
  auto signature_text = base64_decode(signature.value());
  if (!signature_text) return err(std::string("the update's signature is not Base64"));
  return AppRelease{version.value(), url.value(),
                    std::string(signature_text->begin(), signature_text->end())};
}

std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  auto a = parse_semver(left);
  auto b = parse_semver(right);
  if (!a || !b) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (int order = compare_numeric(a->numbers[i], b->numbers[i]); order != 0) return order;
  if (a->pre_release.empty() || b->pre_release.empty()) {
    if (a->pre_release.empty() == b->pre_release.empty()) return 0;
    return a->pre_release.empty() ? 1 : -1;
  }
  std::size_t shared = std::min(a->pre_release.size(), b->pre_release.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (int order = compare_identifier(a->pre_release[i], b->pre_release[i]); order != 0)
      return order;
  if (a->pre_release.size() == b->pre_release.size()) return 0;
  return a->pre_release.size() < b->pre_release.size() ? -1 : 1;
}

Status<std::string> verify_package(std::string_view public_key_file_base64,
                                   std::string_view package, std::string_view signature_text) {
  auto key_file = base64_decode(public_key_file_base64);
  if (!key_file) return err(std::string("the update key is not Base64"));
  auto key = parse_minisign_public_key_file(
      std::string_view(reinterpret_cast<const char*>(key_file->data()), key_file->size()));
  if (!key) return err(std::string("the update key is not a Minisign public key"));
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return err(std::string("the update's signature is not a Minisign signature"));
  if (!minisign_verifies(*key, package, *signature))
    return err(std::string("the update's signature does not match the update key"));
  return ok();
}

}  // namespace corvella::core
