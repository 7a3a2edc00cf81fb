#include "desktop/notifications.h"

#include <gio/gio.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/gobject_ptr.h"

namespace corvella::fw {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The server's name for a click on the notification body.
constexpr const char* kServerDefaultAction = "default";
constexpr int kCallTimeoutMs = 5000;
// The capability of a server that reads the body as markup.
constexpr std::string_view kBodyMarkup = "body-markup";
// Server ids remembered for clicks; older notifications are long gone from the screen.
constexpr std::size_t kRememberedNotifications = 256;

struct Shown {
  std::uint32_t id;
  nlohmann::json extras;
};

// The server numbers notifications itself; clicks arrive with its number, so each one shown is
// remembered under it with the application's own id.
class NotificationCenter {
 public:
  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;
  ~NotificationCenter() {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
  }

  Result<GDBusConnection*> connection() {
    std::lock_guard lock(mutex_);
    if (connection_) return connection_.get();
    GError* raw_error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!bus) return fail(error ? error->message : "no session bus");
    connection_ = GObjectPtr<GDBusConnection>::adopt(bus);
    return bus;
  }

  void remember(std::uint32_t server_id, Shown shown) {
    std::lock_guard lock(mutex_);
    if (shown_.insert_or_assign(server_id, std::move(shown)).second) order_.push_back(server_id);
    while (order_.size() > kRememberedNotifications) {
      shown_.erase(order_.front());
      order_.pop_front();
    }
  }

  // Whether the server reads the body as markup, asked once per connection. A server that does
  // not answer is taken to show the text as it is.
  bool reads_body_markup(GDBusConnection* bus) {
    {
      std::lock_guard lock(mutex_);
      if (body_markup_) return *body_markup_;
    }
    bool markup = false;
    GError* raw_error = nullptr;
    auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
        bus, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (reply) {
      GVariantIter* raw_capabilities = nullptr;
      g_variant_get(reply.get(), "(as)", &raw_capabilities);
      GVariantIterPtr capabilities(raw_capabilities);
      const char* capability = nullptr;
      while (g_variant_iter_next(capabilities.get(), "&s", &capability))
        if (std::string_view(capability) == kBodyMarkup) markup = true;
    }
    std::lock_guard lock(mutex_);
    body_markup_ = markup;
    return markup;
  }

  std::optional<Shown> find(std::uint32_t server_id) {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(server_id);
    if (it == shown_.end()) return std::nullopt;
    return it->second;
  }

  // Subscribes on the first listener, from the main thread, so clicks reach the main loop.
  void add_listener(std::function<void(const NotificationAction&)> listener) {
    {
      std::lock_guard lock(mutex_);
      listeners_.push_back(std::move(listener));
      if (subscribed_) return;
    }
    auto bus = connection();
    if (!bus) return;
    std::lock_guard lock(mutex_);
    if (subscribed_) return;
    subscribed_ = true;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus.value(), kBusName, kInterface, "ActionInvoked", kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &NotificationCenter::on_action, this, nullptr);
  }

 private:
  static void on_action(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    auto* center = static_cast<NotificationCenter*>(data);
    guint32 server_id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &server_id, &key);
    auto shown = center->find(server_id);
    // Another program's notification: the server tells every listener about every click.
    if (!shown) return;
    NotificationAction action;
    action.action = std::string(key) == kServerDefaultAction ? kNotificationTapAction : key;
    action.id = shown->id;
    action.extras = shown->extras;
    std::vector<std::function<void(const NotificationAction&)>> listeners;
    {
      std::lock_guard lock(center->mutex_);
      listeners = center->listeners_;
    }
    for (auto& listener : listeners) listener(action);
  }

  std::mutex mutex_;
  GObjectPtr<GDBusConnection> connection_;
  std::unordered_map<std::uint32_t, Shown> shown_;
  std::deque<std::uint32_t> order_;
  std::vector<std::function<void(const NotificationAction&)>> listeners_;
  bool subscribed_ = false;
  guint subscription_ = 0;
  std::optional<bool> body_markup_;
};

std::shared_ptr<NotificationCenter> center_of(const App& app) {
  if (auto center = app.state<NotificationCenter>()) return center;
  app.manage(std::make_shared<NotificationCenter>());
  return app.state<NotificationCenter>();  // the first one managed wins a race
}

std::string file_uri(const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

}  // namespace

std::string notification_body_text(const std::string& body, bool server_reads_markup) {
  if (!server_reads_markup) return body;
  // Only the three characters that start markup: common servers read &amp;, &lt; and &gt; but
  // show numeric references such as &#39; as they stand.
  std::string text;
  text.reserve(body.size());
  for (const char c : body) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      default:
        text += c;
    }
  }
  return text;
}

Status show_notification(const App& app, const Notification& notification) {
  auto center = center_of(app);
  CORVELLA_TRY(bus, center->connection());

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kServerDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string& desktop_entry = app.context().identifier;
  if (!desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry.c_str()));
  std::string icon = notification.icon_path.value_or("");
  if (!icon.empty()) {
    std::string uri = file_uri(icon);
    if (!uri.empty())
      g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(uri.c_str()));
  }
  const std::string& app_name = app.context().package.product_name;
  const std::string body =
      notification_body_text(notification.body, center->reads_body_markup(bus));
  // Floating: the call below sinks it and drops it when done.
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, icon.c_str(),
                    notification.title.c_str(), body.c_str(), &actions, &hints, -1);

  GError* raw_error = nullptr;
  auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      bus, kBusName, kObjectPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!reply) return fail(error ? error->message : "the notification was not shown");
  guint32 server_id = 0;
  g_variant_get(reply.get(), "(u)", &server_id);
  center->remember(server_id, Shown{notification.id, notification.extras});
  return core::ok();
}

void add_notification_action_listener(App& app,
                                      std::function<void(const NotificationAction&)> listener) {
  center_of(app)->add_listener(std::move(listener));
}

}  // namespace corvella::fw
