/*
 * Downloads icon-192.png from the app's subdomain of the apps domain with a blocking request. The
 * bytes are kept only when the reply is 200 and the body passes is_shortcut_icon.
 */
#include "desktop/shortcut_icon.h"

#include <chrono>

#include "desktop/shortcut_entry.h"
#include "network/http_client.h"
#include "network/shell_fetch.h"
#include "url/url.h"

namespace corvella::apphost {
namespace {

constexpr std::chrono::milliseconds kIconTimeLimit{20000};
constexpr long kHttpOk = 200;

}  // namespace

std::optional<std::string> fetch_shortcut_icon(const HostConfig& config,
                                               const core::AppSlug& slug) {
  const std::string address = "https://" + slug.text() + "." + config.apps_domain + "/icon-192.png";
  auto url = core::parse_url(address);
  // An address that does not parse, such as one built from an odd domain, means no icon.
  if (!url) return std::nullopt;

  fw::HttpRequest request;
  request.url = url->href();
  request.user_agent = fetch_user_agent(core::format_shell_version(config.shell_version));
  request.max_body_bytes = core::kMaxShortcutIconBytes;
  // The send blocks until it finishes, so this 20000 ms limit bounds how long the caller waits.
  request.time_limit = kIconTimeLimit;
  auto answer = fw::http_send_and_wait(std::move(request));
  if (!answer || answer->status != kHttpOk || !core::is_shortcut_icon(answer->body))
    return std::nullopt;
  return std::move(answer->body);
}

}  // namespace corvella::apphost
