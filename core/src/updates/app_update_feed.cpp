/*
 * Reads the shell's update feed into an AppRelease and checks a release's Minisign signature in
 * two steps. verify_release_signature runs before the package is fetched, and verify_package runs
 * once the package's bytes are at hand. Both start from read_signature, which decodes the Base64
 * key file and parses the signature text that parse_update_feed stored. Both then pass through
 * check_signed_release, which verifies the trusted comment and binds it to the feed's version, the
 * file name and the running version. verify_package then adds the check over the package bytes.
 */
#include "updates/app_update_feed.h"

#include "base/encoding.h"
#include "base/json_strict.h"
#include "shell/semantic_version.h"
#include "updates/minisign.h"
#include "updates/release_binding.h"

namespace corvella::core {
namespace {

// Holds the key and the parsed signature from one read, shared by the comment check and the
// package check.
struct ReleaseSignature {
  MinisignPublicKey key;
  MinisignSignature signature;
};

Result<ReleaseSignature, std::string> read_signature(std::string_view public_key_file_base64,
                                                     const AppRelease& release) {
  auto key_file = base64_decode(public_key_file_base64);
  if (!key_file) return err(std::string("the update key is not Base64"));
  auto key = parse_minisign_public_key_file(
      std::string_view(reinterpret_cast<const char*>(key_file->data()), key_file->size()));
  if (!key) return err(std::string("the update key is not a Minisign public key"));
  // release.signature already holds the decoded text of the signature file; only the key arrives
  // as Base64 here.
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return err(std::string("the update's signature is not a Minisign signature"));
  return ReleaseSignature{*key, std::move(*signature)};
}

// Only a comment whose global signature verified is read: nobody else could have written it.
Status<std::string> check_signed_release(const ReleaseSignature& held, const AppRelease& release,
                                         std::string_view running_version) {
  if (!minisign_comment_verifies(held.key, held.signature))
    return err(std::string("the update's signature does not match the update key"));
  CORVELLA_TRY(signed_release, parse_release_comment(held.signature.trusted_comment));
  // Ties the signed comment to the version and file name that the feed states, so a valid
  // signature for one release cannot stand in for another entry in the feed.
  return check_release_binding(signed_release, release.version, release.file_name, running_version);
}

}  // namespace

Result<AppRelease, std::string> parse_update_feed(std::string_view text) {
  // Only the top-level version and the release under kUpdatePlatformKey are read; other platforms
  // and other members are never examined.
  auto parsed = parse_json_strict(text, kUpdateFeedCap);
  if (!parsed) return err("the update feed is not JSON: " + parsed.error().message);
  const auto& feed = parsed.value();
  if (!feed.is_object() || !feed.contains("version") || !feed.contains("platforms"))
    return err(std::string("the update feed lacks a version or platforms"));
  auto version = read_string(feed.at("version"));
  if (!version || !is_semantic_version(version.value()))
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
  // The file name is taken from the URL here so that the binding check can compare it with the one
  // named in the signed comment.
  auto file_name = package_file_name(url.value());
  if (!file_name) return err(std::string("the update feed's release url names no file"));
  // Decoded once here, so AppRelease carries the signature file's text and read_signature can
  // parse it directly.
  auto signature_text = base64_decode(signature.value());
  if (!signature_text) return err(std::string("the update's signature is not Base64"));
  return AppRelease{version.value(), url.value(), std::move(*file_name),
                    std::string(signature_text->begin(), signature_text->end())};
}

Status<std::string> verify_release_signature(std::string_view public_key_file_base64,
                                             const AppRelease& release,
                                             std::string_view running_version) {
  CORVELLA_TRY(held, read_signature(public_key_file_base64, release));
  return check_signed_release(held, release, running_version);
}

Status<std::string> verify_package(std::string_view public_key_file_base64,
                                   const AppRelease& release, std::string_view package,
                                   std::string_view running_version) {
  // The signature is read and its comment checked again instead of relying on an earlier
  // verify_release_signature call, so this function does not depend on call order.
  CORVELLA_TRY(held, read_signature(public_key_file_base64, release));
  CORVELLA_TRY_STATUS(check_signed_release(held, release, running_version));
  // Uses the same message as a comment mismatch: in either case the signature does not match the
  // key.
  if (!minisign_verifies(held.key, package, held.signature))
    return err(std::string("the update's signature does not match the update key"));
  return ok();
}

}  // namespace corvella::core
