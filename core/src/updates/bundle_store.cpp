/*
 * Keeps downloaded launcher bundles and the update state in one folder, and decides at each start
 * which bundle boots. BundleStore does the raw file work, and UpdateState round-trips through
 * state.json, tied to the fingerprint of the trusted keys. choose_boot_bundle reads the state,
 * verifies the current bundle's manifest and files, counts a boot and writes the state back before
 * returning. confirm_booted_bundle later resets that count, so a bundle that starts twice without
 * confirmation is marked failed on the next start. mark_bundle_failed and prune_bundle_store clear
 * the folder down to the files still needed.
 */
#include "updates/bundle_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/json_strict.h"
#include "base/state_files.h"
#include "base/temp_files.h"
#include "base/text_rules.h"
#include "base/unique_fd.h"

namespace corvella::core {
namespace fs = std::filesystem;
namespace {

using Outcome = LauncherUpdateOutcome;

constexpr const char* kStateName = "state.json";
// Boots are counted before each start: 0 becomes 1, then 1 becomes 2, and the third start without
// a confirmation finds 2 and gives up.
constexpr std::uint32_t kBootsBeforeFailure = 2;

// A single non-integer item makes the whole list unreadable, and so the whole state.
std::optional<std::vector<std::uint64_t>> read_sequence_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::uint64_t> list;
  for (const auto& item : value) {
    auto number = read_u64(item);
    if (!number) return std::nullopt;
    list.push_back(number.value());
  }
  return list;
}

}  // namespace

std::optional<std::string> BundleStore::read(const std::string& name, std::size_t cap) const {
  const fs::path path = folder / name;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // lstat refuses links and non-regular files before anything is opened, and O_NOFOLLOW keeps a
  // link swapped in after that check from being opened.
  if (static_cast<std::uint64_t>(info.st_size) > cap) return std::nullopt;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  // Reads up to cap + 1 bytes so that a file which grew past the cap after lstat shows up as too
  // large instead of being cut short. Example: with cap 10 and a file now 15 bytes long, 11 bytes
  // are read and the file is refused.
  while (bytes.size() <= cap) {
    std::size_t want = std::min(sizeof buffer, cap + 1 - bytes.size());
    ssize_t got = ::read(fd.get(), buffer, want);
    // Interrupted reads are retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > cap) return std::nullopt;
  return bytes;
}

bool BundleStore::write(const std::string& name, std::string_view bytes) const {
  // The folder is synced after the file is written so that the new name itself is recorded; the
  // sync's result is not checked.
  if (!write_state_file(folder / name, bytes)) return false;
  sync_folder(folder);
  return true;
}

void BundleStore::remove(const std::string& name) const { ::unlink((folder / name).c_str()); }

std::vector<std::string> BundleStore::list() const {
  std::vector<std::string> names;
  std::error_code error;
  // A listing error ends the loop and returns the names found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // Names that are not valid UTF-8 are left out, so prune_bundle_store never removes them.
    if (is_valid_utf8(name)) names.push_back(std::move(name));
  }
  return names;
}

UpdateState fresh_update_state(const std::string& fingerprint) {
  UpdateState state;
  state.keys = fingerprint;
  return state;
}

std::string serialise_update_state(const UpdateState& state) {
  // ordered_json keeps the members in the order written, and an absent current is written as null.
  nlohmann::ordered_json json;
  json["keys"] = state.keys;
  json["highest"] = state.highest;
  json["current"] = state.current ? nlohmann::ordered_json(*state.current) : nullptr;
  json["boots"] = state.boots;
  json["failed"] = state.failed;
  return write_json_compact(json);
}

std::optional<UpdateState> parse_update_state(std::string_view text) {
  auto parsed = parse_json_strict(text, kStateFileCap);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& doc = parsed.value();
  // An unknown member makes the state unreadable, which read_update_state turns into a fresh
  // state.
  static const std::set<std::string> kKnown = {"keys", "highest", "current", "boots", "failed"};
  for (const auto& [key, value] : doc.items())
    if (!kKnown.count(key)) return std::nullopt;
  if (!doc.contains("keys") || !doc.contains("highest") || !doc.contains("boots") ||
      !doc.contains("failed"))
    return std::nullopt;
  auto keys = read_string(doc.at("keys"));
  auto highest = read_u64(doc.at("highest"));
  auto boots = read_u32(doc.at("boots"));
  auto failed = read_sequence_list(doc.at("failed"));
  if (!keys || !highest || !boots || !failed) return std::nullopt;
  UpdateState state{keys.value(), highest.value(), std::nullopt, boots.value(), *failed};
  // current may be missing or null; both mean no bundle is installed.
  if (doc.contains("current") && !doc.at("current").is_null()) {
    auto current = read_u64(doc.at("current"));
    if (!current) return std::nullopt;
    state.current = current.value();
  }
  return state;
}

std::string manifest_file_name(std::uint64_t sequence) {
  return "m-" + std::to_string(sequence) + ".json";
}
std::string signature_file_name(std::uint64_t sequence) {
  return "m-" + std::to_string(sequence) + ".sig";
}
// Content files are named by their digest, so two manifests that list the same bytes share one
// file.
std::string content_file_name(const std::string& sha256) { return "f-" + sha256; }

UpdateState read_update_state(const BundleStore& store, const std::string& fingerprint) {
  auto text = store.read(kStateName, kStateFileCap);
  // A missing or malformed state also starts over, forgetting highest and the failed list.
  if (!text) return fresh_update_state(fingerprint);
  auto state = parse_update_state(*text);
  // A state written under another trusted key set holds nothing back and boots nothing.
  if (!state || state->keys != fingerprint) return fresh_update_state(fingerprint);
  return *state;
}

Status<LauncherUpdateOutcome> write_update_state(const BundleStore& store,
                                                 const UpdateState& state) {
  auto text = serialise_update_state(state);
  // A text over the cap is not written, because read would refuse it and the next start would see
  // a fresh state.
  if (text.size() > kStateFileCap || !store.write(kStateName, text)) return err(Outcome::Disk);
  return ok();
}

Result<std::string, LauncherUpdateOutcome> load_stored_file(const BundleStore& store,
                                                            const FileEntry& entry) {
  // The entry's size is the read cap, so a larger stored file is refused as Missing before any
  // hashing.
  auto bytes = store.read(content_file_name(entry.sha256), entry.size);
  if (!bytes) return err(Outcome::Missing);
  CORVELLA_TRY_STATUS(check_file_content(entry, *bytes));
  return std::move(*bytes);
}

void mark_bundle_failed(const BundleStore& store, UpdateState& state, std::uint64_t sequence) {
  // Duplicates are not added. highest rises so that check_newer refuses this sequence and any
  // older one from then on.
  if (std::find(state.failed.begin(), state.failed.end(), sequence) == state.failed.end())
    state.failed.push_back(sequence);
  state.highest = std::max(state.highest, sequence);
  // Only the newest kFailedKept sequences stay: with 33 entries, the oldest one is erased.
  if (state.failed.size() > kFailedKept)
    state.failed.erase(state.failed.begin(),
                       state.failed.end() - static_cast<std::ptrdiff_t>(kFailedKept));
  state.current.reset();
  state.boots = 0;
  // Files are removed only after the stored state no longer points at them.
  if (write_update_state(store, state)) prune_bundle_store(store, nullptr);
}

void prune_bundle_store(const BundleStore& store, const Manifest* keep) {
  // state.json is always kept. A manifest in keep adds its manifest file, its signature file and
  // every content file it lists; with null, nothing else is kept.
  std::set<std::string> kept = {kStateName};
  if (keep) {
    kept.insert(manifest_file_name(keep->sequence));
    kept.insert(signature_file_name(keep->sequence));
    for (const auto& entry : keep->files) kept.insert(content_file_name(entry.sha256));
  }
  // A temporary file is left to the sweep, which takes only those whose writer has ended: another
  // process sharing the store may be writing it right now.
  for (const auto& name : store.list())
    if (!kept.count(name) && !temp_file_writer(name)) store.remove(name);
  remove_stale_temp_files(store.folder);
}

std::optional<LoadedBundle> choose_boot_bundle(const VerifyContext& context,
                                               const BundleStore& store) {
  if (!context.on()) return std::nullopt;
  UpdateState state = read_update_state(store, context.key_fingerprint);
  if (!state.current) return std::nullopt;
  const std::uint64_t current = *state.current;
  // An embedded bundle at or past the installed sequence supersedes it: current is cleared and its
  // files pruned, but the bundle is not marked failed.
  if (context.embedded_sequence >= current) {
    state.current.reset();
    state.boots = 0;
    if (write_update_state(store, state)) prune_bundle_store(store, nullptr);
    return std::nullopt;
  }
  // Marks the current bundle failed, stores that and returns nothing, so the embedded bundle
  // boots.
  auto give_up = [&] {
    mark_bundle_failed(store, state, current);
    return std::nullopt;
  };
  if (state.boots >= kBootsBeforeFailure) return give_up();
  if (std::find(state.failed.begin(), state.failed.end(), current) != state.failed.end())
    return give_up();
  auto manifest_text = store.read(manifest_file_name(current), kManifestCap);
  auto signature_text = store.read(signature_file_name(current), kSignatureCap);
  if (!manifest_text || !signature_text) return give_up();
  auto manifest = verify_manifest(context, *manifest_text, *signature_text);
  if (!manifest) {
    auto outcome = manifest.error();
    // These may pass later or with another shell: the bundle stays installed.
    if (outcome == Outcome::Expired || outcome == Outcome::Shell || outcome == Outcome::Store)
      return std::nullopt;
    return give_up();
  }
  // A manifest under another sequence, or a revocation, cannot be booted.
  if (manifest->sequence != current || manifest->revoke) return give_up();
  LoadedBundle bundle{current, {}};
  for (const auto& entry : manifest->files) {
    auto bytes = load_stored_file(store, entry);
    // Any file that is missing, altered or of the wrong content fails the whole bundle.
    if (!bytes) return give_up();
    bundle.files.emplace(entry.path, std::move(bytes).value());
  }
  // The boot is counted and stored before the bundle is handed out. If that write fails nothing
  // boots, so no boot goes uncounted.
  state.boots += 1;
  if (!write_update_state(store, state)) return std::nullopt;
  return bundle;
}

void confirm_booted_bundle(const VerifyContext& context, const BundleStore& store,
                           std::uint64_t booted_sequence) {
  if (!context.on()) return;
  UpdateState state = read_update_state(store, context.key_fingerprint);
  // Does nothing when another bundle is current, when none is, or when the count is already 0. The
  // write's outcome is not checked.
  if (state.current != booted_sequence || state.boots == 0) return;
  state.boots = 0;
  (void)write_update_state(store, state);
}

}  // namespace corvella::core
