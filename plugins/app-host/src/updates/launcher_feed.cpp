/*
 * Runs the launcher-update worker: after a first pause it checks the feed, logs any failed check
 * to stderr, and repeats on a fixed period forever. Each check fetches feed names through a
 * closure. The closure resolves each name against the base URL, sends a capped, time-limited GET
 * with a shell user agent, and turns the answer into a body or error text.
 */
#include "updates/launcher_feed.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "network/http_client.h"
#include "shell/host_config_types.h"
#include "updates/launcher_bundle.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

constexpr std::chrono::seconds kFirstCheck{30};
constexpr std::chrono::seconds kBetweenChecks{21600};
constexpr std::chrono::milliseconds kRequestLimit{60000};

// Gives "Corvella/" plus the formatted version plus the platform word in parentheses; the platform
// is always kLinux here.
std::string user_agent(const core::ShellVersion& version) {
  return "Corvella/" + core::format_shell_version(version) + " (" +
         std::string(core::shell_platform_word(core::ShellPlatform::kLinux)) + ")";
}

// The status decides before the body does: an answer other than 200 is refused for what it is,
// however its body ended, even when the cap cut it short.
core::Result<std::string, std::string> body_of(const std::string& name, fw::HttpResult answer) {
  const long status = fw::answer_status(answer);
  // A status of 0 falls through to the transport outcome; e.g. 404 gives "name: 404" even if the
  // cap cut the body.
  if (status != 0 && status != 200) return core::err(name + ": " + std::to_string(status));
  if (answer) return std::move(answer->body);
  // Only a cap overrun with status 0 or 200 reads as too long; other failures give the transport's
  // own text.
  if (answer.error().kind == fw::HttpFailure::kTooLarge) return core::err(name + ": too long");
  return core::err(answer.error().text);
}

// GETs one feed name with the body capped while it arrives.
core::FeedFetch feed_fetcher(const core::LauncherUpdateSettings& settings,
                             const core::ShellVersion& version) {
  return [base = settings.feed_base_url, agent = user_agent(version)](
             const std::string& name, std::size_t cap) -> core::Result<std::string, std::string> {
    auto url = core::parse_url(name, base);
    if (!url) return core::err(name + ": not a URL against the feed");
    fw::HttpRequest request;
    request.url = url->href();
    request.user_agent = agent;
    request.max_body_bytes = cap;
    request.time_limit = kRequestLimit;
    return body_of(name, fw::http_send_and_wait(std::move(request)));
  };
}

}  // namespace

core::Status<std::string> run_launcher_check(const core::LauncherUpdateSettings& settings) {
  core::LauncherUpdateConfig* config = launcher_update_config();
  // Without a published config there is no store to check against, so the check counts as success.
  if (!config) return core::ok();
  return core::check_launcher_update(settings, *config,
                                     feed_fetcher(settings, config->shell_version));
}

void launcher_updates_thread(core::LauncherUpdateSettings settings) {
  std::this_thread::sleep_for(kFirstCheck);
  for (;;) {
    if (auto checked = run_launcher_check(settings); !checked)
      std::fprintf(stderr, "launcher update: %s\n", checked.error().c_str());
    std::this_thread::sleep_for(kBetweenChecks);
  }
}

}  // namespace corvella::apphost
