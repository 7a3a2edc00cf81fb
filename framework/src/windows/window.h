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
#include "links/navigation_rules.h"
#include "shell/app_context.h"
#include "windows/downloads.h"
#include "windows/menu_model.h"
#include "windows/permission_reply.h"
#include "windows/user_activation.h"

namespace corvella::fw {

// A navigation the web view is about to make, as the window's navigation handler is asked it.
struct NavigationRequest {
  std::string url;
  // Which frame navigates: told by the engine where it says so (the request's fetch destination,
  // which redirects carry), else either; in a window whose main frame is fenced in, either means
  // that a main-frame load away from the window's origins is stopped and reported instead.
  core::NavigationFrame frame = core::NavigationFrame::kEither;
};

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
  // User style sheets of the main frame only, at the user level, in this order.
  std::vector<std::string> style_sheets;
  // Media, media streams, media source extensions and WebRTC on.
  bool media = false;
  // Blob and data responses of the main frame's main resource become downloads.
  bool download_embedded_responses = false;
  // Called with every download the window's web view starts.
  std::function<void(WebKitDownload*)> on_download;
  // Sees every download of the shared web-engine context, whichever window started it.
  DownloadHandler download_handler;
  // Asked on the main thread before the web view navigates (main frame and subframes alike):
  // false cancels the navigation.
  std::function<bool(const NavigationRequest& request)> on_navigation;
  // When not empty, the main frame shows documents of these origins ("https://host") only, and
  // data:, blob: and about: documents: the engine stops any other main-frame load before its
  // request goes out and `on_main_frame_stopped` hears its address. The window's first page
  // loads once the fence stands.
  std::vector<std::string> main_frame_origins;
  std::function<void(const std::string& url)> on_main_frame_stopped;
  // A page asked for a new window (a script's window.open, a link with a new-window target).
  // The window is never created; this sees the requested address on the main thread. A request
  // the engine marks as the person's gesture counts as their activation of the window.
  std::function<void(const std::string& url)> on_new_window;
  // Runs on the main thread when the web view's content process ends.
  std::function<void(WebKitWebProcessTerminationReason)> on_web_process_ended;
  // Runs once on the main thread when this window (not a later one of its label) is destroyed.
  std::function<void()> on_destroyed;
  // Sees each permission request of the window's web view on the main thread and decides it
  // through the reply, at once or later (after asking the person); it must not wait for the
  // person itself. Without it the web engine's own default answers.
  PermissionHandler on_permission_request;
  // The window's own menu bar above the web view; its activations arrive as menu-item run events.
  std::vector<core::Menu> menu_bar;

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
  // The address the web view shows, or nothing.
  std::optional<std::string> url() const;
  bool is_visible() const;
  // Whether the window is in full screen (as this window last asked the desktop, when the desktop
  // has not told).
  std::optional<bool> is_fullscreen() const;
  Status set_fullscreen(bool fullscreen);
  // Scaled down to an icon the window system keeps (windows/icon_images.h).
  Status set_icon(GdkPixbuf* icon);
  // Asks the window to close, as its close button does: the close can still be prevented.
  Status close();
  Status destroy();
  // Hands the script to the page without waiting for it to run.
  Status eval(const std::string& script);
  // Hands the script over; `done` later gets the result as JSON text (nothing when it threw or
  // the page went) on the main thread.
  Status eval_with_result(const std::string& script,
                          std::function<void(std::optional<std::string>)> done);

  // What the desktop reported of the window's full-screen state.
  void remember_fullscreen(bool fullscreen) { fullscreen_asked_ = fullscreen; }

  // The person's activation of the window: their clicks and keys on its page, and navigations
  // the engine marks as their gesture, are noted; a step out of the window takes one (see
  // core::UserActivation). Main thread.
  void note_input();
  bool take_activation();

  // Loads wait while the main-frame fence is put up; then the latest asked for goes.
  void hold_loads(std::string first_url);
  void release_loads(bool fenced);
  bool main_frame_fenced() const { return fenced_; }

  void forget_widgets() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  bool fullscreen_asked_ = false;
  core::UserActivation activation_;
  bool fenced_ = false;
  bool loads_held_ = false;
  std::string held_url_;
};

}  // namespace corvella::fw
