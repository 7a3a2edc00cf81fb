// Windows that hold one web view each, known by their labels.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/app_context.h"
#include "windows/permission_reply.h"

namespace corvella::fw {

struct WindowOptions {
  std::string label;
  std::string url;  // relative to the embedded-asset origin, or absolute
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool visible = true;
  bool resizable = true;
  std::optional<std::string> user_agent;
  // Scripts run at document start in the main frame only, in this order.
  std::vector<std::string> init_scripts;
  // When not empty, the scripts run only in documents whose URL matches one of these patterns
  // (the web engine's "scheme://host/path" patterns with "*" wildcards); a page of any other
  // origin the window comes to never sees them.
  std::vector<std::string> init_script_urls;
  // Called with every download the window's web view starts.
  std::function<void(WebKitDownload*)> on_download;
  // Runs once on the main thread when this window (not a later one of its label) is destroyed.
  std::function<void()> on_destroyed;
  // Sees each permission request of the window's web view on the main thread and decides it
  // through the reply, at once or later (after asking the person); it must not wait for the
  // person itself. Without it the web engine's own default answers.
  PermissionHandler on_permission_request;
  GtkWidget* menu_bar = nullptr;  // taken over by the window when given

  static WindowOptions from_config(const WindowConfig& config);
};

// Lives on the GTK main thread; every method must be called there.
class Window {
 public:
  Window(std::string label, GtkWindow* window, WebKitWebView* view);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  bool alive() const { return window_ != nullptr; }

  Status show();
  Status hide();
  Status unminimize();
  Status focus();
  Status set_title(const std::string& title);
  Status navigate(const std::string& url);
  bool is_visible() const;
  // Asks the window to close, as its close button does: the close can still be prevented.
  Status close();
  Status destroy();
  // Hands the script to the page without waiting for it to run.
  Status eval(const std::string& script);

  void forget_widgets() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
};

}  // namespace corvella::fw
