/*
 * Runs one check of the launcher-bundle feed in three phases. First the manifest and its signature
 * are fetched with no lock held. Then, under the store lock, they are verified and check_newer
 * decides: the check either applies a revocation or lists the content files the store lacks. Last,
 * those files are downloaded one at a time, each taking the lock only after its fetch, and install
 * runs. The lock is dropped between phases, so install verifies and checks the sequence again
 * against freshly read state before it writes anything.
 */
#include "updates/launcher_update_check.h"

#include <set>

namespace corvella::core {
namespace {

using Outcome = LauncherUpdateOutcome;

// Converts an outcome into the string error that every Status<std::string> here carries; the *_OR
// macros take it as their conversion.
std::string text_of(Outcome outcome) { return std::string(outcome_text(outcome)); }

// These two mean the feed offers nothing to install, so check_launcher_update returns success for
// them rather than an error.
bool is_silent(Outcome outcome) {
  return outcome == Outcome::NotNewer || outcome == Outcome::EmbeddedNewer;
}

// The bodies are kept exactly as fetched, so install can verify them a second time and write the
// same bytes.
struct Bodies {
  std::string manifest;
  std::string signature;
};

// A verified revocation withdraws every downloaded bundle.
Status<std::string> apply_revocation(const BundleStore& store, UpdateState state,
                                     std::uint64_t sequence) {
  // The caller's state is moved in and edited here. It is written before pruning runs, so a failed
  // write stops the revocation before any file is pruned.
  state.highest = sequence;
  state.current.reset();
  state.boots = 0;
  CORVELLA_TRY_STATUS_OR(write_update_state(store, state), text_of);
  prune_bundle_store(store, nullptr);
  return ok();
}

// The entries whose content the store lacks, each digest once.
std::vector<FileEntry> missing_files(const BundleStore& store, const Manifest& manifest) {
  std::vector<FileEntry> wanted;
  std::set<std::string> seen;
  for (const auto& entry : manifest.files) {
    // Entries that share a digest need one download: for the same bytes under "a.js" and "b.js",
    // only the first entry is kept.
    if (!seen.insert(entry.sha256).second) continue;
    // Content already in the store is not fetched again.
    if (load_stored_file(store, entry)) continue;
    wanted.push_back(entry);
  }
  return wanted;
}

Status<std::string> download_file(LauncherUpdateConfig& config, const FeedFetch& fetch,
                                  const FileEntry& entry) {
  // The entry's declared size is the fetch cap, and the read happens before the lock is taken.
  CORVELLA_TRY(bytes, fetch("f/" + entry.sha256, entry.size));
  auto held = config.store.lock();
  if (!held) return err(std::string(LockPoisoned::text));
  // Bytes that fail the content check are never written under the digest's file name.
  CORVELLA_TRY_STATUS_OR(check_file_content(entry, bytes), text_of);
  if (!held.value()->write(content_file_name(entry.sha256), bytes))
    return err(text_of(Outcome::Disk));
  return ok();
}

// Verifies again with a fresh clock and state, then writes the manifest, its signature and
// last the state: only that final rename makes the new bundle the one that boots.
Status<std::string> install(const LauncherUpdateSettings& settings, LauncherUpdateConfig& config,
                            const Bodies& bodies) {
  // The lock is held across the whole re-verify and every write, so no other check can install in
  // between.
  auto held = config.store.lock();
  if (!held) return err(std::string(LockPoisoned::text));
  const BundleStore& store = *held.value();
  // A new context reads the clock again, so a manifest that expired during the downloads is
  // refused here.
  auto context = make_verify_context(settings, config.shell_version);
  CORVELLA_TRY_OR(manifest, verify_manifest(context, bodies.manifest, bodies.signature), text_of);
  // The state is read again because another check may have changed it since the first phase.
  UpdateState state = read_update_state(store, context.key_fingerprint);
  CORVELLA_TRY_STATUS_OR(
      check_newer(context, state.highest, state.failed, manifest.sequence, manifest.revoke),
      text_of);
  // Every entry must now pass load_stored_file. A single missing or failing file ends the install
  // before anything is written.
  for (const auto& entry : manifest.files)
    CORVELLA_TRY_STATUS_OR(load_stored_file(store, entry), text_of);
  // If either write fails, the state is untouched and the previously current bundle still boots.
  if (!store.write(manifest_file_name(manifest.sequence), bodies.manifest) ||
      !store.write(signature_file_name(manifest.sequence), bodies.signature))
    return err(text_of(Outcome::Disk));
  state.current = manifest.sequence;
  state.highest = manifest.sequence;
  state.boots = 0;
  CORVELLA_TRY_STATUS_OR(write_update_state(store, state), text_of);
  // Pruning gets the installed manifest and runs only after the new state is on disk.
  prune_bundle_store(store, &manifest);
  return ok();
}

}  // namespace

Status<std::string> check_launcher_update(const LauncherUpdateSettings& settings,
                                          LauncherUpdateConfig& config, const FeedFetch& fetch) {
  Bodies bodies;
  {
    // A failed fetch returns its own error text unchanged.
    CORVELLA_TRY(manifest, fetch("manifest.json", kManifestCap));
    CORVELLA_TRY(signature, fetch("manifest.json.sig", kSignatureCap));
    bodies = {std::move(manifest), std::move(signature)};
  }
  std::vector<FileEntry> wanted;
  {
    auto held = config.store.lock();
    if (!held) return err(std::string(LockPoisoned::text));
    const BundleStore& store = *held.value();
    auto context = make_verify_context(settings, config.shell_version);
    CORVELLA_TRY_OR(manifest, verify_manifest(context, bodies.manifest, bodies.signature), text_of);
    UpdateState state = read_update_state(store, context.key_fingerprint);
    if (auto newer =
            check_newer(context, state.highest, state.failed, manifest.sequence, manifest.revoke);
        !newer) {
      if (is_silent(newer.error())) return ok();
      return err(text_of(newer.error()));
    }
    // A verified revocation downloads nothing.
    if (manifest.revoke) return apply_revocation(store, std::move(state), manifest.sequence);
    wanted = missing_files(store, manifest);
  }
  // The first failed download ends the check. Files already written stay in the store, so a later
  // check skips them.
  for (const auto& entry : wanted) CORVELLA_TRY_STATUS(download_file(config, fetch, entry));
  return install(settings, config, bodies);
}

}  // namespace corvella::core
