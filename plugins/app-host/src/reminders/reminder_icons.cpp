#include "reminders/reminder_icons.h"

#include <chrono>
#include <vector>

#include "apps/icon_header.h"
#include "base/state_files.h"
#include "host/app_host_state.h"
#include "network/http_client.h"
#include "network/shell_fetch.h"
#include "reminders/reminders_state.h"

namespace corvella::apphost {
namespace {

constexpr std::chrono::seconds kIconTimeLimit{15};

// An icon file that is there but is no icon (left by a write that was cut short) is fetched
// again, as if it were missing.
bool holds_an_icon(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found)
    return false;
  const auto bytes = core::read_file_capped(file, kMaxReminderIconBytes);
  return bytes && is_reminder_icon_body(bytes.value());
}

}  // namespace

bool is_reminder_icon_body(std::string_view body) {
  return core::check_icon(body, kMaxReminderIconBytes).ok();
}

void fetch_reminder_icon(const std::string& user_agent, const std::string& url,
                         const std::filesystem::path& icon_file) {
  fw::HttpRequest request;
  request.url = url;
  request.user_agent = user_agent;
  request.max_body_bytes = kMaxReminderIconBytes;
  request.time_limit = kIconTimeLimit;
  // The icon is written whole under a temporary name and renamed, so a reader or a kill never
  // meets half an icon.
  fw::http_send(std::move(request), [icon_file](fw::HttpResult answer) {
    if (!answer || answer->status < 200 || answer->status > 299) return;
    if (!is_reminder_icon_body(answer->body)) return;
    (void)core::write_state_file(icon_file, answer->body);
  });
}

void refresh_reminder_icons(const fw::App& app) {
  auto reminders = app.state<Reminders>();
  if (!reminders || !reminders->icon_folder) return;
  const auto& config = app_host_state(app).config;
  std::vector<std::string> slugs;
  {
    auto held = reminders->state.lock();
    if (!held) return;
    for (const auto& [slug, schedules] : held.value()->saved.apps)
      if (core::parse_app_slug(slug)) slugs.push_back(slug);
  }
  std::string user_agent = fetch_user_agent(core::format_shell_version(config.shell_version));
  for (const auto& slug : slugs) {
    std::filesystem::path file = *reminders->icon_folder / (slug + ".png");
    if (holds_an_icon(file)) continue;
    fetch_reminder_icon(user_agent, "https://" + slug + "." + config.apps_domain + "/icon-192.png",
                        file);
  }
}

}  // namespace corvella::apphost
