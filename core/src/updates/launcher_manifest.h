// Signed launcher-bundle manifests: the build-time settings, the verification context, the
// manifest format, its ordered verification and the rules every bundle file must meet.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/host_config_types.h"
#include "shell/launcher_keys.h"
#include "shell/shell_version.h"

namespace corvella::core {

inline constexpr std::size_t kManifestCap = 131072;
inline constexpr std::size_t kSignatureCap = 4096;
inline constexpr std::size_t kBundleFileCap = 4194304;
inline constexpr std::uint64_t kBundleTotalCap = 16777216;
inline constexpr std::size_t kBundleFilesMax = 512;

struct LauncherUpdateSettings {
  TrustedKeys keys;  // one or two keys and their fingerprint, or none
  std::string feed_base_url;
  std::uint64_t embedded_sequence = 0;
  StoreChannel store_channel = StoreChannel::kDirect;
};

struct VerifyContext {
  bool enabled = false;
  std::uint64_t embedded_sequence = 0;
  std::vector<MinisignPublicKey> trusted_keys;
  std::string key_fingerprint;
  std::uint64_t now = 0;  // seconds since 1970
  ShellVersion shell_version;
  StoreChannel store_channel = StoreChannel::kDirect;

  bool on() const {
    return enabled && !trusted_keys.empty() && store_channel == StoreChannel::kDirect;
  }
};

enum class LauncherUpdateOutcome {
  Off,
  TooBig,
  Signature,
  Manifest,
  Expired,
  Shell,
  Store,
  NotNewer,
  EmbeddedNewer,
  Path,
  Content,
  Hash,
  Missing,
  Disk,
};

// The outcome's name, e.g. "TooBig".
std::string_view outcome_text(LauncherUpdateOutcome outcome);

struct FileEntry {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct ShellRange {
  std::string min;
  std::string max;
};

struct Manifest {
  std::string kind;
  std::uint32_t format = 0;
  std::uint64_t sequence = 0;
  std::uint64_t issued = 0;
  std::uint64_t expires = 0;
  ShellRange shell;
  std::vector<std::string> stores;
  bool revoke = false;
  std::vector<FileEntry> files;
};

// Text holds scripts, style sheets, JSON and the web manifest; Svg images that run nothing.
enum class BundleFileKind { Html, Text, Png, Jpeg, Webp, Woff2, Svg };

VerifyContext make_verify_context(const LauncherUpdateSettings& settings,
                                  const ShellVersion& version, std::uint64_t now_seconds);
// The same with `now` read from the wall clock.
VerifyContext make_verify_context(const LauncherUpdateSettings& settings,
                                  const ShellVersion& version);

Result<Manifest, LauncherUpdateOutcome> verify_manifest(const VerifyContext& context,
                                                        std::string_view manifest,
                                                        std::string_view signature);

// Success when a manifest of this sequence may be installed (or applied, when it revokes).
Status<LauncherUpdateOutcome> check_newer(const VerifyContext& context, std::uint64_t highest,
                                          const std::vector<std::uint64_t>& failed,
                                          std::uint64_t sequence, bool revoke);

bool stores_include_channel(const std::vector<std::string>& stores, StoreChannel channel);
bool has_index_html(const std::set<std::string>& lower_case_paths);
std::optional<BundleFileKind> classify_bundle_path(std::string_view path);
Status<LauncherUpdateOutcome> check_file_content(const FileEntry& entry, std::string_view bytes);

// The text without its leading run of white space, controls and U+FEFF.
std::string_view trim_text_start(std::string_view text);

}  // namespace corvella::core
