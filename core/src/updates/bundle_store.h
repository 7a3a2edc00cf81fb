// The bundle store: one flat folder of downloaded launcher bundles, named by content, beside
// "state.json", the update state. Every write goes through a temporary file of its own, fsync and
// a rename (write_state_file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "updates/launcher_manifest.h"

namespace corvella::core {

inline constexpr std::size_t kStateFileCap = 65536;
inline constexpr std::size_t kFailedKept = 32;

struct BundleStore {
  std::filesystem::path folder;

  // Missing, not a regular file (links are not followed), larger than the cap or unreadable:
  // nothing.
  std::optional<std::string> read(const std::string& name, std::size_t cap) const;
  // True only when the bytes are durably in place under the name.
  bool write(const std::string& name, std::string_view bytes) const;
  void remove(const std::string& name) const;
  std::vector<std::string> list() const;
};

struct UpdateState {
  std::string keys;
  std::uint64_t highest = 0;
  std::optional<std::uint64_t> current;
  std::uint32_t boots = 0;
  std::vector<std::uint64_t> failed;

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

UpdateState fresh_update_state(const std::string& fingerprint);
std::string serialise_update_state(const UpdateState& state);
std::optional<UpdateState> parse_update_state(std::string_view text);

std::string manifest_file_name(std::uint64_t sequence);
std::string signature_file_name(std::uint64_t sequence);
std::string content_file_name(const std::string& sha256);

UpdateState read_update_state(const BundleStore& store, const std::string& fingerprint);
Status<LauncherUpdateOutcome> write_update_state(const BundleStore& store,
                                                 const UpdateState& state);
Result<std::string, LauncherUpdateOutcome> load_stored_file(const BundleStore& store,
                                                            const FileEntry& entry);
void mark_bundle_failed(const BundleStore& store, UpdateState& state, std::uint64_t sequence);
void prune_bundle_store(const BundleStore& store, const Manifest* keep);

// A downloaded bundle chosen to boot: its sequence and every file by manifest path.
struct LoadedBundle {
  std::uint64_t sequence = 0;
  std::map<std::string, std::string> files;
};

// The boot choice of one start: the installed bundle when it is complete, verified, newer
// than the embedded one and not yet booted twice without confirmation; nothing otherwise.
// Counts the boot in "state.json", marks a bad bundle failed and resets a stale state.
std::optional<LoadedBundle> choose_boot_bundle(const VerifyContext& context,
                                               const BundleStore& store);

// The launcher confirmed a good start of the booted bundle: its boot count goes back to 0.
void confirm_booted_bundle(const VerifyContext& context, const BundleStore& store,
                           std::uint64_t booted_sequence);

}  // namespace corvella::core
