/*
 * Implements the updater. Callers pass the release that check returns to download and the bytes
 * download returns to install. The feed is fetched through the framework's HTTP client and yields
 * a release only when it is newer than the running version. The package is fetched only after the
 * release signature checks out, is checked again after download and before install, and install
 * writes it over the AppImage file atomically. restart_application then replaces the process with
 * the program.
 */
#include "desktop/app_updater.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/state_files.h"
#include "desktop/appimage.h"
#include "desktop/autostart.h"
#include "network/http_client.h"
#include "shell/semantic_version.h"

namespace corvella::fw {
namespace {

// 512 shifted left by 20 bits: 512 MiB, the largest package body accepted.
constexpr std::size_t kPackageCap = std::size_t{512} << 20;
// Thirty seconds for the feed, ten minutes for a package.
constexpr std::chrono::milliseconds kFeedLimit{30000};
constexpr std::chrono::milliseconds kPackageLimit{600000};

Result<std::string> fetch(const std::string& url, const std::string& agent, std::size_t cap,
                          std::chrono::milliseconds limit, bool no_content_is_empty) {
  HttpRequest request;
  request.url = url;
  request.user_agent = agent;
  request.max_body_bytes = cap;
  request.time_limit = limit;
  auto answer = http_send_and_wait(std::move(request));
  // The status decides before the body does: a refused answer with a long body is refused for
  // its status.
  const long status = answer_status(answer);
  // A 204 from the feed means no update and becomes an empty body, which check answers with
  // nothing.
  if (answer && no_content_is_empty && status == 204) return std::string();
  // Any real status other than 200 fails here even when a body arrived; a status of 0 falls
  // through to the transport's own error text.
  if (status != 0 && status != 200)
    return fail(url + " answered with the status " + std::to_string(status));
  if (!answer) return fail(answer.error().text);
  return std::move(answer->body);
}

// The AppImage file an update replaces: the one the program runs from, in a folder where a new
// file can be written and renamed over it.
Result<std::filesystem::path> replaceable_appimage() {
  auto appimage = running_appimage();
  if (!appimage) return fail("the program does not run from an AppImage");
  const std::filesystem::path folder = appimage->parent_path();
  // Write and search rights on the folder are needed to create the new file beside the old one and
  // rename it over.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return fail("the AppImage file " + appimage->string() +
                " cannot be replaced: " + std::strerror(errno));
  return *appimage;
}

}  // namespace

bool AppUpdater::configured(const App& app) {
  const UpdaterConfig& config = app.context().updater;
  return !config.endpoints.empty() && !config.public_key.empty();
}

Result<AppUpdater> AppUpdater::build(const App& app) {
  const UpdaterConfig& config = app.context().updater;
  if (config.endpoints.empty()) return fail("no update feed is configured");
  if (config.public_key.empty()) return fail("no update key is configured");
  CORVELLA_TRY(target, replaceable_appimage());
  const auto& package = app.context().package;
  // For example, "Viewer/1.4.0 (linux)".
  std::string agent = package.product_name + "/" + package.version + " (linux)";
  // Only the first configured endpoint is used.
  return AppUpdater(config.endpoints.front(), config.public_key, package.version, agent,
                    std::move(target));
}

Result<std::optional<core::AppRelease>> AppUpdater::check() const {
  CORVELLA_TRY(body, fetch(feed_, user_agent_, core::kUpdateFeedCap, kFeedLimit, true));
  if (body.empty()) return std::optional<core::AppRelease>();
  CORVELLA_TRY_OR(release, core::parse_update_feed(body), fail);
  // A version that either side cannot be compared with fails instead of being taken as newer or
  // older.
  auto order = core::compare_versions(release.version, version_);
  if (!order) return fail("the running version cannot be compared with " + release.version);
  // A release equal to or older than the running version gives nothing.
  if (*order <= 0) return std::optional<core::AppRelease>();
  return std::optional<core::AppRelease>(std::move(release));
}

Result<std::string> AppUpdater::download(const core::AppRelease& release) const {
  if (release.url.rfind("https://", 0) != 0) return fail("the update is not offered over https");
  // Checked before any package byte is fetched, so a bad release never costs a download.
  CORVELLA_TRY_STATUS_OR(core::verify_release_signature(public_key_, release, version_), fail);
  CORVELLA_TRY(package, fetch(release.url, user_agent_, kPackageCap, kPackageLimit, false));
  CORVELLA_TRY_STATUS_OR(core::verify_package(public_key_, release, package, version_), fail);
  return package;
}

Status AppUpdater::install(const core::AppRelease& release, const std::string& package) const {
  // Checked again here because the bytes come from the caller and install does not know they came
  // from download.
  CORVELLA_TRY_STATUS_OR(core::verify_package(public_key_, release, package, version_), fail);
  if (auto written = core::write_atomically(target_, package); !written)
    return fail("the update could not be written: " + written.error());
  return core::ok();
}

Error restart_application(const App& app) {
  std::string program;
  if (auto appimage = running_appimage()) {
    program = appimage->string();
  } else if (auto executable = current_executable()) {
    program = executable->string();
  } else {
    // With neither an AppImage nor a findable executable, the executable lookup's error is the
    // answer.
    return executable.error();
  }
  std::vector<std::string> args = app.args();
  // An empty argument list still gives execv a program name as argv[0].
  if (args.empty()) args.push_back(program);
  std::vector<char*> argv;
  // The pointers point into args, which stays alive until execv replaces the process.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // execv returns only on failure, with errno set.
  return Error{std::string("could not restart: ") + std::strerror(errno)};
}

}  // namespace corvella::fw
