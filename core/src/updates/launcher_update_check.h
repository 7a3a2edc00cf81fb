// One check of the launcher-bundle feed: fetch, verify, decide, download what the store lacks,
// install by writing the manifest, its signature and, last, the update state.
#pragma once

#include <functional>
#include <string>

#include "base/poison_lock.h"
#include "base/result.h"
#include "updates/bundle_store.h"

namespace corvella::core {

// The store lock around the store folder, and the running version; published once at start.
struct LauncherUpdateConfig {
  PoisonMutex<BundleStore> store;
  ShellVersion shell_version;
};

// Fetches one feed name ("manifest.json", "manifest.json.sig", "f/" + digest) with a byte cap
// enforced while reading; the error is the text a failed check reports.
using FeedFetch =
    std::function<Result<std::string, std::string>(const std::string& name, std::size_t cap)>;

// Success, or the error text of the failed step. The store lock is never held while fetching.
Status<std::string> check_launcher_update(const LauncherUpdateSettings& settings,
                                          LauncherUpdateConfig& config, const FeedFetch& fetch);

}  // namespace corvella::core
