#include "windows/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "base/gobject_ptr.h"
#include "base/main_thread.h"
#include "host/app_host_state.h"
#include "network/http_client.h"
#include "shell/shell_version.h"

namespace corvella::apphost {
namespace {

constexpr std::size_t kMinIconBytes = 8;
constexpr std::size_t kMaxIconBytes = 358400;
constexpr std::chrono::milliseconds kIconTimeLimit{20000};
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

bool is_usable_icon(const std::string& body) {
  return body.size() >= kMinIconBytes && body.size() <= kMaxIconBytes &&
         std::string_view(body).starts_with(kPngSignature);
}

fw::GObjectPtr<GdkPixbuf> decode_icon(const std::string& bytes) {
  auto loader = fw::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  if (!gdk_pixbuf_loader_write(loader.get(), data, bytes.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return {};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return {};
  return fw::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
}

void set_icon_on_main(const fw::App& app, const std::string& label,
                      fw::GObjectPtr<GdkPixbuf> icon) {
  auto shared = std::make_shared<fw::GObjectPtr<GdkPixbuf>>(std::move(icon));
  fw::post_to_main([app, label, shared] {
    if (auto window = app.window(label)) (void)window->set_icon(shared->get());
  });
}

}  // namespace

void spawn_window_icon_task(const fw::App& app, const core::AppSlug& slug) {
  const HostConfig& config = app_host_state(app).config;
  fw::HttpRequest request;
  request.url = "https://" + slug.text() + "." + config.apps_domain + "/icon-192.png";
  request.user_agent = "Corvella/" + core::format_shell_version(config.shell_version) + " (linux)";
  request.max_body_bytes = kMaxIconBytes;
  request.time_limit = kIconTimeLimit;
  fw::http_send(std::move(request), [app, label = slug.text()](fw::HttpResult answer) {
    if (!answer || answer->status < 200 || answer->status > 299) return;
    if (!is_usable_icon(answer->body)) return;
    if (auto icon = decode_icon(answer->body)) set_icon_on_main(app, label, std::move(icon));
  });
}

}  // namespace corvella::apphost
