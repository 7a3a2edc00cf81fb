// Reminder notifications against a stand-in notification server on the test's own session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/gobject_ptr.h"
#include "desktop/notifications.h"
#include "test_app.h"

namespace corvella::apphost {
namespace {

// Introspection data for the two methods served. GDBus checks incoming calls against it, so
// on_call sees only GetCapabilities or Notify. The fourth and fifth Notify arguments, both
// strings, are the ones on_call keeps as summary and body.
constexpr const char* kInterfaceXml = R"(<node>
  <interface name='org.freedesktop.Notifications'>
    <method name='GetCapabilities'><arg type='as' direction='out'/></method>
    <method name='Notify'>
      <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
      <arg type='u' direction='out'/>
    </method>
  </interface>
</node>)";

// Owns org.freedesktop.Notifications on a connection and a main loop of its own, announces the
// given capabilities and keeps the summary and body of every notification it is sent.
class NotificationServerStandIn {
 public:
  // Blocks until the server thread has finished trying to take the name, so owns_name() is settled
  // and loop_ is set before the test goes on. The predicate wait also covers a notify that comes
  // before the wait starts.
  explicit NotificationServerStandIn(std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  // loop_ is not null here, because serve() sets it before ready_ and the constructor waited for
  // ready_.
  ~NotificationServerStandIn() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Read without the lock: owned_ is written before ready_ is set under mutex_, and the
  // constructor's wait orders that write before this read.
  bool owns_name() const { return owned_; }
  // Returns a copy under the lock, because on_call appends on the server thread.
  std::vector<std::pair<std::string, std::string>> notified() {
    std::lock_guard lock(mutex_);
    return notified_;
  }

 private:
  // Pushes a fresh context as this thread's default, so the object registered in serve()
  // dispatches its calls on this thread rather than on the test thread's context.
  void run() {
    auto context = fw::GMainContextPtr::adopt(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    serve(context.get());
    g_main_context_pop_thread_default(context.get());
  }

  // Opens a private connection to the session bus rather than the shared one, so closing it at the
  // end gives the name back; the test needs that to start a second server in the same process. If
  // the connection fails, owned_ stays false, ready_ is still set, and the test's ASSERT on
  // owns_name() stops it.
  void serve(GMainContext* context) {
    auto loop = fw::GMainLoopPtr::adopt(g_main_loop_new(context, FALSE));
    loop_ = loop.get();
    fw::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    auto bus = fw::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    auto info = fw::GDBusNodeInfoPtr::adopt(g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr));
    // Static so it outlives the registration; only method calls are handled, with no property
    // getters or setters.
    static const GDBusInterfaceVTable vtable = {
        &NotificationServerStandIn::on_call, nullptr, nullptr, {}};
    if (bus) {
      // Registered before the name is requested, so a client that sees the name owned finds the
      // object at once.
      g_dbus_connection_register_object(bus.get(), "/org/freedesktop/Notifications",
                                        info.get()->interfaces[0], &vtable, this, nullptr, nullptr);
      auto reply = fw::GVariantPtr::adopt(g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply.get(), "(u)", &answer);
        // Only an answer of 1 counts as owning the name; any other answer, or a failed call with
        // no reply, leaves owned_ false.
        owned_ = answer == 1;
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    // Method calls are dispatched inside this run until the destructor quits the loop.
    g_main_loop_run(loop.get());
    // Closing here means the destructor's join returns only after the name has been released.
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<NotificationServerStandIn*>(data);
    if (std::string(method) == "GetCapabilities") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& capability : self->capabilities_)
        g_variant_builder_add(&list, "s", capability.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
      return;
    }
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    // The "&s" pointers borrow from parameters and live only for this call; emplace_back copies
    // them into std::string.
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::lock_guard lock(self->mutex_);
    self->notified_.emplace_back(summary, body);
    // The id answered is the count after this append, so the first notification gets 1 and the
    // second gets 2.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(self->notified_.size())));
  }

  std::vector<std::string> capabilities_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;  // owned by serve(), which returns only once it is quit
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<std::pair<std::string, std::string>> notified_;
};

// The same text goes to a server that lists body-markup and to one that does not. Only the first
// gets a body with &, < and > escaped. The summary, the newline and the apostrophe reach both
// servers unchanged.
TEST(ReminderNotifications, TextIsEscapedOnlyForAServerThatReadsMarkup) {
  const fw::Notification notification{7, "Tom & Jerry", "Tom & Jerry <b>x</b>\nDon't"};
  {
    // Each server lives only inside its block, so the first one's name is released before the
    // second asks for it.
    NotificationServerStandIn server({"body", "body-markup", "actions"});
    ASSERT_TRUE(server.owns_name());
    testing::TestApp test;
    ASSERT_TRUE(fw::show_notification(test.build(), notification));
    EXPECT_EQ(server.notified(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Tom & Jerry", "Tom &amp; Jerry &lt;b&gt;x&lt;/b&gt;\nDon't"}}));
  }
  {
    NotificationServerStandIn server({"body", "actions"});
    ASSERT_TRUE(server.owns_name());
    testing::TestApp test;
    ASSERT_TRUE(fw::show_notification(test.build(), notification));
    EXPECT_EQ(server.notified(), (std::vector<std::pair<std::string, std::string>>{
                                     {"Tom & Jerry", "Tom & Jerry <b>x</b>\nDon't"}}));
  }
}

}  // namespace
}  // namespace corvella::apphost
