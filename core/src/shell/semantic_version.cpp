/*
 * Reads semantic-version texts into views of their parts and orders them by precedence without
 * turning any number into an integer. parse_semantic_version cuts off the build part at the first
 * '+', then the pre-release at the first '-', and checks that what remains is three dot-separated
 * numbers. compare_versions parses both texts, compares the numbers, then the pre-releases.
 */
#include "shell/semantic_version.h"

#include <algorithm>

#include "base/ascii.h"

namespace corvella::core {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

bool has_leading_zero(std::string_view number) { return number.size() > 1 && number[0] == '0'; }

// Every dot starts a new part, so "1..2" or a trailing dot gives an empty part, which every
// checker refuses.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool is_identifier(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(),
                                      [](char c) { return is_ascii_alphanumeric(c) || c == '-'; });
}

bool is_pre_release_identifier(std::string_view part) {
  return is_identifier(part) && !(all_digits(part) && has_leading_zero(part));
}

int compare_numbers(std::string_view left, std::string_view right) {
  // With no leading zeros a longer digit run is the larger number, so "10" ranks above "9" by
  // length alone; runs of equal length compare byte by byte.
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  return left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
}

int compare_identifiers(std::string_view left, std::string_view right) {
  bool left_number = all_digits(left);
  bool right_number = all_digits(right);
  if (left_number && right_number) return compare_numbers(left, right);
  // A numeric identifier ranks below an alphanumeric one, e.g. "1" below "alpha".
  if (left_number != right_number) return left_number ? -1 : 1;
  return left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
}

int compare_pre_releases(const std::vector<std::string_view>& left,
                         const std::vector<std::string_view>& right) {
  // A version without a pre-release ranks above any of its pre-releases.
  if (left.empty() || right.empty()) {
    if (left.empty() == right.empty()) return 0;
    return left.empty() ? 1 : -1;
  }
  std::size_t shared = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (int order = compare_identifiers(left[i], right[i]); order != 0) return order;
  if (left.size() == right.size()) return 0;
  // When every shared identifier is equal the longer list ranks higher: "alpha" is below
  // "alpha.1".
  return left.size() < right.size() ? -1 : 1;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is removed first, so a '-' inside it is not read as the start of a pre-release;
  // after that the first '-' begins the pre-release, which may hold more '-', as in "1.0.0-rc-1".
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = split_dots(text.substr(plus + 1));
    if (!std::all_of(version.build.begin(), version.build.end(), is_identifier))
      return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = split_dots(text.substr(dash + 1));
    if (!std::all_of(version.pre_release.begin(), version.pre_release.end(),
                     is_pre_release_identifier))
      return std::nullopt;
    text = text.substr(0, dash);
  }
  auto numbers = split_dots(text);
  if (numbers.size() != version.numbers.size()) return std::nullopt;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!all_digits(numbers[i]) || has_leading_zero(numbers[i])) return std::nullopt;
    version.numbers[i] = numbers[i];
  }
  return version;
}

bool is_semantic_version(std::string_view text) { return parse_semantic_version(text).has_value(); }

std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  auto a = parse_semantic_version(left);
  auto b = parse_semantic_version(right);
  if (!a || !b) return std::nullopt;
  for (std::size_t i = 0; i < a->numbers.size(); ++i)
    if (int order = compare_numbers(a->numbers[i], b->numbers[i]); order != 0) return order;
  return compare_pre_releases(a->pre_release, b->pre_release);
}

}  // namespace corvella::core
