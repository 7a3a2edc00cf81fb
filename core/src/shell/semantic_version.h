// Semantic versions: the package version the shell is built with and the versions its update
// feed offers. Major, minor and patch are numbers without leading zeros, of any length (they are
// compared by their digits, never converted); a pre-release and build metadata each follow as
// non-empty dot-separated identifiers of ASCII letters, digits and "-", and a numeric
// pre-release identifier has no leading zero either.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace corvella::core {

// The parts of a version text; each view points into the text it was read from.
struct SemanticVersion {
  std::array<std::string_view, 3> numbers;  // major, minor, patch
  std::vector<std::string_view> pre_release;
  std::vector<std::string_view> build;
};

// The parts of `text` when the whole text is a semantic version; nothing otherwise.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

bool is_semantic_version(std::string_view text);

// Semantic-version precedence (pre-release below release, build metadata ignored): negative,
// zero or positive; nothing when either text is not a semantic version.
std::optional<int> compare_versions(std::string_view left, std::string_view right);

}  // namespace corvella::core
