/*
 * Verifies signed launcher-update manifests and the files they list. verify_manifest first checks
 * the size cap and a signature from any trusted key, and only then parses the bytes. It then
 * checks the manifest's own fields, its time window and its store channel and, unless the manifest
 * revokes, the shell version range and the file list. check_newer compares a verified sequence
 * with the stored update state and the embedded bundle. Each downloaded file goes through
 * check_file_content: its path picks a kind, its size and SHA-256 must match the entry, and its
 * bytes must fit that kind, with index.html and SVG files searched for anything that could run.
 */
#include "updates/launcher_manifest.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii.h"
#include "base/encoding.h"
#include "base/json_strict.h"
#include "base/text_rules.h"
#include "base/unix_time.h"
#include "updates/minisign.h"

namespace corvella::core {
namespace {

using Outcome = LauncherUpdateOutcome;
using nlohmann::json;

constexpr std::string_view kManifestKind = "corvella-launcher-update";
constexpr std::uint64_t kLargestSequence = 9007199254740991ULL;  // 2^53 - 1
constexpr std::uint64_t kLongestValidity = 15552000;             // 180 days
// An issue time up to one day ahead of now is still accepted.
constexpr std::uint64_t kIssuedLeeway = 86400;
// Counted in bytes over the whole bundle path.
constexpr std::size_t kPathMax = 160;
// A path may hold at most this many segments, that is, fewer than 4 slashes.
constexpr int kSegmentsMax = 4;
// The framework's page globals begin with this; a bundle page may not name them.
constexpr std::string_view kReservedGlobalPrefix = "__corvella_internals";

bool is_lower_hex_digest(std::string_view text) {
  // Lowercase only, to match the to_lower_hex digest compared in check_file_content, so an
  // uppercase digest is refused.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), is_ascii_lower_hex_digit);
}

// Clamps at the largest value instead of wrapping, so a huge size or clock value cannot wrap a sum
// back under a limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Every key present exactly once, no other key: the strict parser already refuses repeats.
bool has_exactly_keys(const json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [&](std::string_view key) { return object.contains(key); });
}

std::optional<FileEntry> read_file_entry(const json& value) {
  // Only types are checked here; the path, size and digest are judged later by check_file_list.
  if (!has_exactly_keys(value, {"path", "size", "sha256"})) return std::nullopt;
  auto path = read_string(value.at("path"));
  auto size = read_u64(value.at("size"));
  auto digest = read_string(value.at("sha256"));
  if (!path || !size || !digest) return std::nullopt;
  return FileEntry{path.value(), size.value(), digest.value()};
}

std::optional<std::vector<std::string>> read_string_list(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : value) {
    auto text = read_string(item);
    if (!text) return std::nullopt;
    texts.push_back(text.value());
  }
  return texts;
}

std::optional<Manifest> parse_manifest(std::string_view text) {
  auto parsed = parse_json_strict(text, kManifestCap);
  if (!parsed) return std::nullopt;
  const json& doc = parsed.value();
  // Only types are checked in this function; values are judged in check_fields, check_shell_range
  // and check_file_list.
  if (!has_exactly_keys(doc, {"kind", "format", "sequence", "issued", "expires", "shell", "stores",
                              "revoke", "files"}))
    return std::nullopt;
  const json& shell = doc.at("shell");
  if (!has_exactly_keys(shell, {"min", "max"})) return std::nullopt;
  auto kind = read_string(doc.at("kind"));
  auto format = read_u32(doc.at("format"));
  auto sequence = read_u64(doc.at("sequence"));
  auto issued = read_u64(doc.at("issued"));
  auto expires = read_u64(doc.at("expires"));
  auto min = read_string(shell.at("min"));
  auto max = read_string(shell.at("max"));
  auto revoke = read_bool(doc.at("revoke"));
  auto stores = read_string_list(doc.at("stores"));
  if (!kind || !format || !sequence || !issued || !expires || !min || !max || !revoke || !stores)
    return std::nullopt;
  if (!doc.at("files").is_array()) return std::nullopt;
  Manifest manifest{kind.value(),       format.value(),  sequence.value(),
                    issued.value(),     expires.value(), {min.value(), max.value()},
                    std::move(*stores), revoke.value(),  {}};
  for (const auto& item : doc.at("files")) {
    auto entry = read_file_entry(item);
    if (!entry) return std::nullopt;
    manifest.files.push_back(std::move(*entry));
  }
  return manifest;
}

bool signed_by_trusted_key(const VerifyContext& context, std::string_view manifest,
                           std::string_view signature_text) {
  // Size and UTF-8 are checked before the Minisign parser sees the text.
  if (signature_text.size() > kSignatureCap || !is_valid_utf8(signature_text)) return false;
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return false;
  // Accepted when any trusted key verifies, so an empty key list accepts nothing.
  return std::any_of(
      context.trusted_keys.begin(), context.trusted_keys.end(),
      [&](const MinisignPublicKey& key) { return minisign_verifies(key, manifest, *signature); });
}

Status<Outcome> check_fields(const VerifyContext& context, const Manifest& manifest) {
  // Example: issued 1000 with expires 1000 + 15552000 passes, but one second more is refused as
  // Manifest.
  if (manifest.kind != kManifestKind || manifest.format != 1 || manifest.sequence == 0 ||
      manifest.sequence > kLargestSequence || manifest.issued >= manifest.expires ||
      manifest.expires - manifest.issued > kLongestValidity)
    return err(Outcome::Manifest);
  // A manifest outside the time window gives Expired, which choose_boot_bundle treats as something
  // that may pass later. expires is exclusive, and issued may lead now by up to kIssuedLeeway.
  if (context.now >= manifest.expires ||
      manifest.issued > saturating_add(context.now, kIssuedLeeway))
    return err(Outcome::Expired);
  if (!stores_include_channel(manifest.stores, context.store_channel)) return err(Outcome::Store);
  return ok();
}

Status<Outcome> check_shell_range(const VerifyContext& context, const ShellRange& range) {
  // An unparsable bound is a manifest fault, while a shell outside the inclusive range gives
  // Shell.
  auto min = parse_shell_version(range.min);
  auto max = parse_shell_version(range.max);
  if (!min || !max) return err(Outcome::Manifest);
  if (context.shell_version < *min || context.shell_version > *max) return err(Outcome::Shell);
  return ok();
}

Status<Outcome> check_file_list(const std::vector<FileEntry>& files) {
  if (files.empty() || files.size() > kBundleFilesMax) return err(Outcome::Manifest);
  std::uint64_t total = 0;
  std::set<std::string> seen;
  for (const auto& entry : files) {
    if (!classify_bundle_path(entry.path)) return err(Outcome::Path);
    // Paths are compared lowercased, so a.js and A.js count as one path and the second is refused.
    if (!seen.insert(ascii_lower(entry.path)).second) return err(Outcome::Path);
    if (!is_lower_hex_digest(entry.sha256)) return err(Outcome::Manifest);
    // An empty file is refused under TooBig.
    if (entry.size == 0) return err(Outcome::TooBig);
    // The running total saturates, so sizes near the 64-bit limit cannot wrap back under
    // kBundleTotalCap.
    total = saturating_add(total, entry.size);
    if (entry.size > kBundleFileCap || total > kBundleTotalCap) return err(Outcome::TooBig);
  }
  // Checked against the lowercased set, while classify_bundle_path accepts an HTML file only at
  // exactly index.html.
  if (!has_index_html(seen)) return err(Outcome::Manifest);
  return ok();
}

bool is_segment_char(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_';
}

bool is_valid_segment(std::string_view segment) {
  // Example: "app.js" passes, while ".env", "-x", "a..b", "a." and "" are refused.
  if (segment.empty() || segment.back() == '.' || segment.find("..") != std::string_view::npos)
    return false;
  char first = segment.front();
  if (first == '-' || first == '.') return false;
  return std::all_of(segment.begin(), segment.end(), is_segment_char);
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  // substr clamps at the end, so input shorter than the prefix simply compares unequal.
  return bytes.substr(0, prefix.size()) == prefix;
}

// White space, control characters and U+FEFF, the byte order mark.
bool is_ignorable(char32_t c) { return is_white_space(c) || is_control_char(c) || c == 0xFEFF; }

// Every http-equiv names the content security policy.
bool http_equiv_is_policy_only(std::string_view text) {
  constexpr std::string_view kPolicy = "content-security-policy";
  // The text is already lowercased, and the value is read after skipping the spaces, '=' and
  // quotes that follow the 10 letters of http-equiv. Example: http-equiv="content-security-policy"
  // passes, while http-equiv="refresh" does not.
  for (auto at = text.find("http-equiv"); at != std::string_view::npos;
       at = text.find("http-equiv", at + 1)) {
    auto after = text.find_first_not_of(" =\"'", at + 10);
    if (after == std::string_view::npos || text.substr(after, kPolicy.size()) != kPolicy)
      return false;
  }
  return true;
}

// Every script element is an external script with an empty body.
bool scripts_are_external(std::string_view text) {
  bool any = false;
  // Each opener needs " src=" inside its tag and its closing tag right after the '>'. Example:
  // <script src="a.js"></script> passes, but the same with a space between the tags fails. A page
  // with no script at all is refused.
  for (auto at = text.find("<script"); at != std::string_view::npos;
       at = text.find("<script", at + 1)) {
    any = true;
    auto close = text.find('>', at);
    if (close == std::string_view::npos) return false;
    if (text.substr(at, close - at).find(" src=") == std::string_view::npos) return false;
    if (text.substr(close + 1, 9) != "</script>") return false;
  }
  return any;
}

bool index_html_fits(std::string_view bytes) {
  if (!is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) return false;
  // Lowercased once so that every search below ignores case. The refused words are searched
  // everywhere, in text as well as in markup.
  const std::string text = ascii_lower(bytes);
  constexpr std::array<std::string_view, 9> kRefused = {kReservedGlobalPrefix,
                                                        "nonce",
                                                        "<style",
                                                        "<base",
                                                        "<iframe",
                                                        "<object",
                                                        "<embed",
                                                        "<svg",
                                                        "<math"};
  for (auto word : kRefused)
    if (text.find(word) != std::string::npos) return false;
  return http_equiv_is_policy_only(text) && scripts_are_external(text);
}

// An attribute whose name starts with "on" (an event handler): after white space or '/', "on",
// one or more letters, optional white space and '='.
bool has_event_handler(std::string_view text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (auto at = text.find("on"); at != std::string_view::npos; at = text.find("on", at + 1)) {
    // Only an "on" after white space or '/' counts. Example: " onload=" and "/onclick =" match,
    // while "bonus=" and " on=" do not.
    if (at == 0 || !(is_blank(text[at - 1]) || text[at - 1] == '/')) continue;
    auto end = at + 2;
    while (end < text.size() && is_ascii_lower(text[end])) ++end;
    if (end == at + 2) continue;
    while (end < text.size() && is_blank(text[end])) ++end;
    if (end < text.size() && text[end] == '=') return true;
  }
  return false;
}

// An element that runs or embeds something, named with or without a namespace prefix
// ("<script", "<x:script").
bool has_active_element(std::string_view text) {
  constexpr std::array<std::string_view, 5> kActive = {"script", "foreignobject", "iframe",
                                                       "object", "embed"};
  auto is_name_char = [](char c) {
    return is_ascii_alphanumeric(c) || c == '-' || c == '_' || c == '.' || c == ':';
  };
  for (auto at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    auto end = at + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    // With no colon, rfind gives npos and npos + 1 wraps to 0, so the whole name is taken as the
    // local name.
    const std::string_view local = name.substr(name.rfind(':') + 1);
    // A prefix match also catches longer names, such as "scripts" or "embedded".
    for (auto active : kActive)
      if (local.starts_with(active)) return true;
  }
  return false;
}

// An SVG image that can run nothing: the root element first, and no script, event handler,
// script address or embedded document. No character reference either: one could spell any of
// them past this search. (Shown as an image it loads nothing else; opened as a page it is served
// with a policy that lets it load nothing.)
bool svg_fits(std::string_view bytes) {
  if (!is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) return false;
  // Only leading ignorable characters are trimmed, so a declaration or comment before the root
  // element fails the check.
  const std::string text = ascii_lower(trim_text_start(bytes));
  if (!text.starts_with("<svg")) return false;
  if (text.find('&') != std::string::npos || text.find("javascript:") != std::string::npos)
    return false;
  return !has_active_element(text) && !has_event_handler(text);
}

bool content_fits_kind(BundleFileKind kind, std::string_view bytes) {
  switch (kind) {
    case BundleFileKind::Text: {
      if (!is_valid_utf8(bytes)) return false;
      // Text whose first visible character is '<' is refused, so markup cannot pass as script or
      // style. Empty text passes.
      auto rest = trim_text_start(bytes);
      return rest.empty() || rest.front() != '<';
    }
    case BundleFileKind::Png:
      // Image and font kinds are judged only by their fixed leading signature bytes.
      return starts_with_bytes(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
    case BundleFileKind::Jpeg:
      return starts_with_bytes(bytes, "\xFF\xD8\xFF");
    case BundleFileKind::Webp:
      // Requires "RIFF" at the start and the "WEBP" tag at offset 8.
      return bytes.size() > 12 && starts_with_bytes(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP";
    case BundleFileKind::Woff2:
      return starts_with_bytes(bytes, "wOF2");
    case BundleFileKind::Html:
      return index_html_fits(bytes);
    case BundleFileKind::Svg:
      return svg_fits(bytes);
  }
  // Reached only for a value outside the enum's cases.
  return false;
}

}  // namespace

std::string_view outcome_text(LauncherUpdateOutcome outcome) {
  constexpr std::array<std::string_view, 14> kTexts = {
      "Off",      "TooBig",        "Signature", "Manifest", "Expired", "Shell",   "Store",
      "NotNewer", "EmbeddedNewer", "Path",      "Content",  "Hash",    "Missing", "Disk"};
  // Indexed by the enum's value, so this order must follow the enum's declaration. at() throws for
  // a value past the 14 texts.
  return kTexts.at(static_cast<std::size_t>(outcome));
}

VerifyContext make_verify_context(const LauncherUpdateSettings& settings,
                                  const ShellVersion& version, std::uint64_t now_seconds) {
  // Built in VerifyContext's member order, starting with true.
  return {true,
          settings.embedded_sequence,
          settings.keys.keys,
          settings.keys.fingerprint,
          now_seconds,
          version,
          settings.store_channel};
}

VerifyContext make_verify_context(const LauncherUpdateSettings& settings,
                                  const ShellVersion& version) {
  // Wall-clock milliseconds, cut down to whole seconds.
  return make_verify_context(settings, version, unix_time_ms() / 1000);
}

Result<Manifest, LauncherUpdateOutcome> verify_manifest(const VerifyContext& context,
                                                        std::string_view manifest_bytes,
                                                        std::string_view signature) {
  if (!context.on()) return err(Outcome::Off);
  // The cap is checked before the signature so that oversized input is never verified, and
  // unsigned bytes never reach the JSON parser.
  if (manifest_bytes.size() > kManifestCap) return err(Outcome::TooBig);
  if (!signed_by_trusted_key(context, manifest_bytes, signature)) return err(Outcome::Signature);
  auto manifest = parse_manifest(manifest_bytes);
  if (!manifest) return err(Outcome::Manifest);
  CORVELLA_TRY_STATUS(check_fields(context, *manifest));
  // A revocation must carry no files, and it skips the shell range and file list checks.
  if (manifest->revoke) {
    if (!manifest->files.empty()) return err(Outcome::Manifest);
    return std::move(*manifest);
  }
  CORVELLA_TRY_STATUS(check_shell_range(context, manifest->shell));
  CORVELLA_TRY_STATUS(check_file_list(manifest->files));
  return std::move(*manifest);
}

Status<LauncherUpdateOutcome> check_newer(const VerifyContext& context, std::uint64_t highest,
                                          const std::vector<std::uint64_t>& failed,
                                          std::uint64_t sequence, bool revoke) {
  if (!context.on()) return err(Outcome::Off);
  // Example: with highest 5, sequence 5 is refused. Sequence 6 with embedded 7 gives EmbeddedNewer
  // unless the manifest revokes.
  if (highest >= sequence) return err(Outcome::NotNewer);
  if (std::find(failed.begin(), failed.end(), sequence) != failed.end())
    return err(Outcome::NotNewer);
  if (context.embedded_sequence < sequence || revoke) return ok();
  return err(Outcome::EmbeddedNewer);
}

bool stores_include_channel(const std::vector<std::string>& stores, StoreChannel channel) {
  auto word = store_channel_word(channel);
  return std::find(stores.begin(), stores.end(), word) != stores.end();
}

bool has_index_html(const std::set<std::string>& lower_case_paths) {
  // Only a root index.html matches, since the paths in the set keep their folders.
  return lower_case_paths.count("index.html") > 0;
}

std::optional<BundleFileKind> classify_bundle_path(std::string_view path) {
  if (path.size() > kPathMax) return std::nullopt;
  // Example: "a/b/c/d.js" has three slashes and passes, while "a/b/c/d/e.js" is refused.
  if (std::count(path.begin(), path.end(), '/') >= kSegmentsMax) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find('/', start);
    // Every segment must be valid, the last one included, so a trailing slash leaves an empty last
    // segment and fails.
    if (!is_valid_segment(path.substr(start, slash - start))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  auto name = path.substr(start);
  auto lower_name = ascii_lower(name);
  // Service worker scripts are refused by name, in any case.
  if (lower_name == "sw.js" || lower_name == "service-worker.js") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto extension = name.substr(dot + 1);
  // Extensions match case-sensitively, so "logo.PNG" gets no kind.
  if (extension == "js" || extension == "css" || extension == "json" || extension == "webmanifest")
    return BundleFileKind::Text;
  if (extension == "svg") return BundleFileKind::Svg;
  if (extension == "png") return BundleFileKind::Png;
  if (extension == "jpg") return BundleFileKind::Jpeg;
  if (extension == "webp") return BundleFileKind::Webp;
  if (extension == "woff2") return BundleFileKind::Woff2;
  // An HTML file is allowed only as the root index.html.
  if (extension == "html" && path == "index.html") return BundleFileKind::Html;
  return std::nullopt;
}

Status<LauncherUpdateOutcome> check_file_content(const FileEntry& entry, std::string_view bytes) {
  auto kind = classify_bundle_path(entry.path);
  if (!kind) return err(Outcome::Path);
  // Size is compared before hashing, and both mismatches report Hash.
  if (bytes.size() != entry.size) return err(Outcome::Hash);
  if (to_lower_hex(sha256(bytes)) != entry.sha256) return err(Outcome::Hash);
  if (!content_fits_kind(*kind, bytes)) return err(Outcome::Content);
  return ok();
}

std::string_view trim_text_start(std::string_view text) {
  // Walks scalar values by hand so that the rest of the text is returned as it is.
  std::size_t at = 0;
  while (at < text.size()) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The length comes from the lead byte. Decoding that slice as exactly one scalar rejects a bad
    // lead or continuation byte, which stops the walk.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    auto decoded = decode_utf8(text.substr(at, length));
    if (!decoded || decoded->size() != 1 || !is_ignorable((*decoded)[0])) break;
    at += length;
  }
  // Example: a byte order mark and two spaces before "<svg" leave the text starting at "<svg".
  return text.substr(at);
}

}  // namespace corvella::core
