// The application updater: asks the configured feed for a newer release, downloads its package
// with the signature checked against the configured Minisign key, and replaces the AppImage file
// the program runs from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "application/application.h"
#include "base/error.h"
#include "updates/app_update_feed.h"

namespace corvella::fw {

class AppUpdater {
 public:
  // True when the context names a feed and a key: without them there is nothing to update from.
  static bool configured(const App& app);

  // From the context's updater settings and package version. Fails without a feed or a key, and
  // when the running program is no AppImage file that this process could replace.
  static Result<AppUpdater> build(const App& app);

  // A release newer than the running version, or nothing. Blocks: call it off the main thread.
  Result<std::optional<core::AppRelease>> check() const;
  // The whole package, its signature already checked: before any byte is fetched the signature
  // must name this release, newer than the running one. Blocks.
  Result<std::string> download(const core::AppRelease& release) const;
  // Checks the bytes again and writes exactly them over the AppImage file, by a rename.
  Status install(const core::AppRelease& release, const std::string& package) const;

 private:
  AppUpdater(std::string feed, std::string public_key, std::string version, std::string agent,
             std::filesystem::path target)
      : feed_(std::move(feed)),
        public_key_(std::move(public_key)),
        version_(std::move(version)),
        user_agent_(std::move(agent)),
        target_(std::move(target)) {}

  std::string feed_;
  std::string public_key_;
  std::string version_;
  std::string user_agent_;
  std::filesystem::path target_;  // the AppImage file an update replaces
};

// Starts the program again from its AppImage file (or its executable) in place of this process,
// with the same arguments. Returns only when that fails.
Error restart_application(const App& app);

}  // namespace corvella::fw
