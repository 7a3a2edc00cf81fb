/*
 * Reads the release that a signature's trusted comment names and holds it against the feed's
 * offer. split_fields breaks the comment at tabs into a name-to-value map, and
 * parse_release_comment requires its version and file fields. package_file_name derives the
 * offered file name from the package URL. check_release_binding compares both fields with the
 * offer and requires the signed version to be above the running one. Each error is a sentence that
 * can be shown as it is.
 */
#include "updates/release_binding.h"

#include <map>

#include "shell/semantic_version.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace corvella::core {
namespace {

constexpr char kFieldSeparator = '\t';
constexpr std::string_view kVersionField = "version";
constexpr std::string_view kFileField = "file";

using Fields = std::map<std::string, std::string, std::less<>>;

// The name runs to the first ':', so "a:b:c" gives name "a" and value "b:c". A bare word "hashed"
// gives an empty value. An empty comment, or a trailing tab, yields an empty field, which is
// refused.
Result<Fields, std::string> split_fields(std::string_view comment) {
  Fields fields;
  for (;;) {
    const auto end = comment.find(kFieldSeparator);
    const std::string_view field = comment.substr(0, end);
    const auto colon = field.find(':');
    const std::string_view name = field.substr(0, colon);
    if (name.empty()) return err(std::string("the update's signature has an empty field"));
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
    // emplace fails when the name is already in the map, which catches a name given twice.
    if (!fields.emplace(std::string(name), std::string(value)).second)
      return err("the update's signature names \"" + std::string(name) + "\" twice");
    if (end == std::string_view::npos) return fields;
    comment.remove_prefix(end + 1);
  }
}

}  // namespace

Result<SignedRelease, std::string> parse_release_comment(std::string_view comment) {
  CORVELLA_TRY(fields, split_fields(comment));
  const auto version = fields.find(kVersionField);
  const auto file = fields.find(kFileField);
  if (version == fields.end() || file == fields.end())
    return err(std::string("the update's signature does not name its version and file"));
  // The version must pass is_semantic_version.
  if (!is_semantic_version(version->second))
    return err(std::string("the update's signature names no semantic version"));
  // A '/' is refused, so the signed name can hold no directory part.
  if (file->second.empty() || file->second.find('/') != std::string::npos)
    return err(std::string("the update's signature names no file name"));
  return SignedRelease{version->second, file->second};
}

std::optional<std::string> package_file_name(std::string_view url) {
  auto parsed = parse_url(url);
  // A URL with an opaque path has no segments to take a name from.
  if (!parsed || parsed->has_opaque_path()) return std::nullopt;
  const auto segments = parsed->path_segments();
  // A path ending in '/' has an empty last segment, so no name.
  if (segments.empty() || segments.back().empty()) return std::nullopt;
  // Decoded, so "%20" in the URL compares as a space against the signed name.
  return percent_encoding_decode(segments.back());
}

Status<std::string> check_release_binding(const SignedRelease& signed_release,
                                          std::string_view offered_version,
                                          std::string_view offered_file,
                                          std::string_view running_version) {
  // Byte comparison: "0.3.5" and "v0.3.5" differ.
  if (signed_release.version != offered_version)
    return err("the update's signature is for version " + signed_release.version + ", not " +
               std::string(offered_version));
  if (signed_release.file != offered_file)
    return err("the update's signature is for the file " + signed_release.file + ", not " +
               std::string(offered_file));
  // No order (a version that cannot be compared) refuses, and so does 0, so the running release is
  // not taken again.
  const auto order = compare_versions(signed_release.version, running_version);
  if (!order || *order <= 0)
    return err("the update's signed version " + signed_release.version +
               " is not newer than the running " + std::string(running_version));
  return ok();
}

}  // namespace corvella::core
