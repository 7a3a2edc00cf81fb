/*
 * Fetches an app's icon for its window without blocking and sets it on the main thread. The fetch
 * callback drops failures and empty results, then decodes and scales the PNG where it runs.
 * set_icon_on_main posts the set to the main thread, looking the window up again by label there.
 */
#include "windows/window_icon.h"

#include <memory>
#include <string>

#include "base/gobject_ptr.h"
#include "base/main_thread.h"
#include "network/app_icons.h"
#include "windows/icon_images.h"

namespace corvella::apphost {
namespace {

void set_icon_on_main(const fw::App& app, const std::string& label,
                      fw::GObjectPtr<GdkPixbuf> icon) {
  // The pixbuf owner goes into a shared_ptr so the posted lambda can be copied while a single
  // owner still holds the image.
  auto shared = std::make_shared<fw::GObjectPtr<GdkPixbuf>>(std::move(icon));
  fw::post_to_main([app, label, shared] {
    // A window closed before the post runs is skipped; set_icon's status is dropped.
    if (auto window = app.window(label)) (void)window->set_icon(shared->get());
  });
}

}  // namespace

void spawn_window_icon_task(const fw::App& app, const core::AppSlug& slug) {
  fetch_app_icon(app, slug, [app, label = slug.text()](IconOutcome outcome) {
    if (!outcome || !outcome.value()) return;
    // Scaled here, off the main thread; the window would scale it there otherwise.
    if (auto icon = fw::decode_icon_png(*outcome.value()))
      set_icon_on_main(app, label, fw::fit_window_icon(icon.get()));
  });
}

}  // namespace corvella::apphost
