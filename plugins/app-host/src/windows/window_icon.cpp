#include "windows/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

#include "base/gobject_ptr.h"
#include "base/main_thread.h"
#include "network/app_icons.h"

namespace corvella::apphost {
namespace {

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
  fetch_app_icon(app, slug, [app, label = slug.text()](IconOutcome outcome) {
    if (!outcome || !outcome.value()) return;
    if (auto icon = decode_icon(*outcome.value())) set_icon_on_main(app, label, std::move(icon));
  });
}

}  // namespace corvella::apphost
