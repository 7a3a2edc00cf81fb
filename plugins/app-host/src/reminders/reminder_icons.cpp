#include "reminders/reminder_icons.h"

#include <curl/curl.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "host/app_host_state.h"
#include "network/shell_fetch.h"
#include "reminders/reminders_state.h"

namespace corvella::apphost {
namespace {

constexpr long kIconTimeoutSeconds = 15;
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

bool curl_ready() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

// Stops the transfer as soon as the body grows past what an icon may be.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  size_t bytes = size * count;
  if (body->size() + bytes > kMaxReminderIconBytes) return 0;
  body->append(data, bytes);
  return bytes;
}

}  // namespace

bool is_reminder_icon_body(std::string_view body) {
  return body.size() >= kPngSignature.size() && body.size() <= kMaxReminderIconBytes &&
         body.starts_with(kPngSignature);
}

void fetch_reminder_icon(const std::string& user_agent, const std::string& url,
                         const std::filesystem::path& icon_folder,
                         const std::filesystem::path& icon_file) {
  if (!curl_ready()) return;
  CURL* curl = curl_easy_init();
  if (!curl) return;
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kIconTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || status < 200 || status > 299 || !is_reminder_icon_body(body)) return;
  std::error_code error;
  std::filesystem::create_directories(icon_folder, error);
  if (error) return;
  std::ofstream out(icon_file, std::ios::binary | std::ios::trunc);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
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
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    std::string url = "https://" + slug + "." + config.apps_domain + "/icon-192.png";
    app.runtime().spawn_blocking([user_agent, url, folder = *reminders->icon_folder, file] {
      fetch_reminder_icon(user_agent, url, folder, file);
    });
  }
}

}  // namespace corvella::apphost
