#include "desktop/tray.h"

#include <dlfcn.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <utility>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

// The indicator library is optional at run time, so its few entry points are declared here
// and resolved with dlsym instead of linking against it.
extern "C" {
using IndicatorNewFn = GObject* (*)(const gchar* id, const gchar* icon_name, int category);
using IndicatorSetStatusFn = void (*)(GObject* indicator, int status);
using IndicatorSetMenuFn = void (*)(GObject* indicator, GtkMenu* menu);
using IndicatorSetTitleFn = void (*)(GObject* indicator, const gchar* title);
using IndicatorSetIconFullFn = void (*)(GObject* indicator, const gchar* icon_name,
                                        const gchar* icon_desc);
using IndicatorSetIconThemePathFn = void (*)(GObject* indicator, const gchar* path);
}

constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusPassive = 0;
constexpr int kStatusActive = 1;

// The first name is the maintained fork; the second is the same interface under its older name.
constexpr const char* kLibraryNames[] = {"libayatana-appindicator3.so.1", "libappindicator3.so.1"};

struct IndicatorApi {
  IndicatorNewFn create = nullptr;
  IndicatorSetStatusFn set_status = nullptr;
  IndicatorSetMenuFn set_menu = nullptr;
  IndicatorSetTitleFn set_title = nullptr;
  IndicatorSetIconFullFn set_icon_full = nullptr;
  IndicatorSetIconThemePathFn set_icon_theme_path = nullptr;
};

template <class Fn>
bool resolve(void* library, const char* name, Fn& target, std::string& error) {
  dlerror();
  target = reinterpret_cast<Fn>(dlsym(library, name));
  if (target) return true;
  const char* reason = dlerror();
  error = reason ? reason : std::string(name) + ": symbol not found";
  return false;
}

Result<IndicatorApi> resolve_api(void* library) {
  IndicatorApi api;
  std::string error;
  bool ok = resolve(library, "app_indicator_new", api.create, error) &&
            resolve(library, "app_indicator_set_status", api.set_status, error) &&
            resolve(library, "app_indicator_set_menu", api.set_menu, error) &&
            resolve(library, "app_indicator_set_title", api.set_title, error) &&
            resolve(library, "app_indicator_set_icon_full", api.set_icon_full, error) &&
            resolve(library, "app_indicator_set_icon_theme_path", api.set_icon_theme_path, error);
  if (!ok) return fail(error);
  return api;
}

// The library registers GObject types, which cannot be unregistered: once loaded it stays loaded.
Result<IndicatorApi> load_api() {
  std::string first_error;
  for (const char* name : kLibraryNames) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (library) return resolve_api(library);
    if (first_error.empty()) {
      const char* reason = dlerror();
      first_error = reason ? reason : std::string(name) + ": cannot be loaded";
    }
  }
  return fail(first_error);
}

const Result<IndicatorApi>& indicator_api() {
  static const Result<IndicatorApi> api = load_api();
  return api;
}

std::string file_name_safe(const std::string& text) {
  std::string safe;
  for (char c : text) {
    bool plain = g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.';
    safe += plain ? c : '_';
  }
  return safe;
}

// Indicator hosts take icons by name from a folder, so the image is written out as a PNG that
// lives as long as the tray. Each tray gets a fresh name: hosts cache icons by name.
class IconFile {
 public:
  IconFile() = default;
  IconFile(const IconFile&) = delete;
  IconFile& operator=(const IconFile&) = delete;
  ~IconFile() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(path_.parent_path(), ignored);  // only succeeds when empty
  }

  Status write(GdkPixbuf* pixbuf, const std::string& tray_id) {
    static std::atomic<unsigned> counter{0};
    const char* runtime_dir = g_getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime_dir && g_path_is_absolute(runtime_dir) ? runtime_dir : g_get_user_cache_dir();
    std::filesystem::path folder = base / (file_name_safe(tray_id) + "-tray");
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      return fail("cannot create " + folder.string() + ": " + g_strerror(errno));
    }
    name_ = "icon-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::filesystem::path path = folder / (name_ + ".png");
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, path.c_str(), "png", &raw_error, nullptr)) {
      GErrorPtr error(raw_error);
      g_remove(path.c_str());
      return fail("cannot write the tray icon " + path.string() + ": " + error->message);
    }
    path_ = std::move(path);
    return core::ok();
  }

  bool empty() const { return path_.empty(); }
  std::string folder() const { return path_.parent_path().string(); }
  const std::string& name() const { return name_; }

 private:
  std::filesystem::path path_;
  std::string name_;
};

using MenuCallback = std::function<void(const std::string&)>;
using IconCallback = std::function<void(const TrayIconEvent&)>;

struct MenuItemBinding {
  std::shared_ptr<const MenuCallback> on_menu;
  std::string id;
};

void on_menu_item_activate(GtkMenuItem*, gpointer data) {
  // The callback may tear the tray down, and this binding with it: work on copies.
  auto binding = *static_cast<MenuItemBinding*>(data);
  if (binding.on_menu && *binding.on_menu) (*binding.on_menu)(binding.id);
}

void delete_menu_item_binding(gpointer data, GClosure*) {
  delete static_cast<MenuItemBinding*>(data);
}

GObjectPtr<GtkWidget> build_menu(const std::vector<TrayMenuItem>& items,
                                 const std::shared_ptr<const MenuCallback>& on_menu) {
  auto menu = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  for (const TrayMenuItem& item : items) {
    GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                        : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_menu_item_activate),
                            new MenuItemBinding{on_menu, item.id}, delete_menu_item_binding,
                            GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
  }
  gtk_widget_show_all(menu.get());
  return menu;
}

void on_secondary_activate(GObject*, guint, gpointer data) {
  auto callback = *static_cast<std::shared_ptr<const IconCallback>*>(data);
  if (callback && *callback) {
    (*callback)(
        TrayIconEvent{TrayIconEvent::Kind::Click, TrayMouseButton::Middle, TrayButtonState::Up});
  }
}

void delete_icon_callback(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<const IconCallback>*>(data);
}

class IndicatorTray final : public Tray {
 public:
  IndicatorTray(const IndicatorApi& api, std::unique_ptr<IconFile> icon, GObjectPtr<GtkWidget> menu,
                GObjectPtr<GObject> indicator)
      : api_(api),
        icon_(std::move(icon)),
        menu_(std::move(menu)),
        indicator_(std::move(indicator)) {}

  ~IndicatorTray() override {
    if (icon_event_handler_) g_signal_handler_disconnect(indicator_.get(), icon_event_handler_);
    api_.set_status(indicator_.get(), kStatusPassive);
    indicator_ = {};
    // Destroying the menu drops its items' handlers even if the library still holds the menu.
    gtk_widget_destroy(menu_.get());
  }

  // Indicators report no clicks on the icon itself: a primary click opens the menu on the
  // desktop's side. Only a library that announces a secondary activation (a middle click) gives
  // the application an icon event at all.
  void watch_icon_events(IconCallback on_icon_event) {
    if (!on_icon_event) return;
    if (!g_signal_lookup("secondary-activate", G_OBJECT_TYPE(indicator_.get()))) return;
    auto* callback = new std::shared_ptr<const IconCallback>(
        std::make_shared<const IconCallback>(std::move(on_icon_event)));
    icon_event_handler_ = g_signal_connect_data(indicator_.get(), "secondary-activate",
                                                G_CALLBACK(on_secondary_activate), callback,
                                                delete_icon_callback, GConnectFlags(0));
  }

 private:
  IndicatorApi api_;
  std::unique_ptr<IconFile> icon_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<GObject> indicator_;
  gulong icon_event_handler_ = 0;
};

}  // namespace

Result<std::unique_ptr<Tray>> build_tray(TrayOptions options) {
  if (options.id.empty()) return fail("a tray icon needs an id");
  const Result<IndicatorApi>& loaded = indicator_api();
  if (!loaded) return fail(loaded.error().message);
  const IndicatorApi& api = loaded.value();

  auto icon = std::make_unique<IconFile>();
  if (options.icon) {
    CORVELLA_TRY_STATUS(icon->write(options.icon, options.id));
  }

  auto indicator = GObjectPtr<GObject>::adopt(
      api.create(options.id.c_str(), icon->name().c_str(), kCategoryApplicationStatus));
  if (!indicator) return fail("the indicator library did not create the tray icon");
  if (!icon->empty()) {
    api.set_icon_theme_path(indicator.get(), icon->folder().c_str());
    api.set_icon_full(indicator.get(), icon->name().c_str(), options.tooltip.c_str());
  }
  // Indicators have no tooltip; hosts show the title where a tooltip would be.
  if (!options.tooltip.empty()) api.set_title(indicator.get(), options.tooltip.c_str());

  auto on_menu = std::make_shared<const MenuCallback>(std::move(options.on_menu));
  GObjectPtr<GtkWidget> menu = build_menu(options.menu, on_menu);
  api.set_menu(indicator.get(), GTK_MENU(menu.get()));
  api.set_status(indicator.get(), kStatusActive);

  auto tray =
      std::make_unique<IndicatorTray>(api, std::move(icon), std::move(menu), std::move(indicator));
  tray->watch_icon_events(std::move(options.on_icon_event));
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace corvella::fw
