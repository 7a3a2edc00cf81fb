/*
 * Wraps one GTK window and its web view so that each action returns a Status, which fails with
 * "the window is gone" once forget_widgets has nulled the pointers. Most methods pass straight
 * through to GTK or WebKit. navigate works together with hold_loads and release_loads: while loads
 * are held, only the latest address asked for is kept, and it loads when release_loads runs. The
 * full-screen answer combines the state GDK reports with the last request. Scripts run either
 * without waiting or with a callback that later gets the result as JSON text.
 */
#include "windows/window.h"

#include <chrono>

#include "base/gobject_ptr.h"
#include "windows/icon_images.h"

namespace corvella::fw {
namespace {

// One shared failure for every call made after the widgets are forgotten, so all callers see the
// same message.
Status gone() { return fail("the window is gone"); }

}  // namespace

// Copies only the label, URL, title, sizes and the three flags from the config. Every other option
// keeps its default, so there are no scripts, handlers, fence or menu.
WindowOptions WindowOptions::from_config(const WindowConfig& config) {
  WindowOptions options;
  options.label = config.label;
  options.url = config.url;
  options.title = config.title;
  options.width = config.width;
  options.height = config.height;
  options.min_width = config.min_width;
  options.min_height = config.min_height;
  options.center = config.center;
  options.visible = config.visible;
  options.resizable = config.resizable;
  return options;
}

Window::Window(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {}

Status Window::show() {
  if (!window_) return gone();
  gtk_widget_show_all(GTK_WIDGET(window_));
  return core::ok();
}

Status Window::hide() {
  if (!window_) return gone();
  gtk_widget_hide(GTK_WIDGET(window_));
  return core::ok();
}

Status Window::unminimize() {
  if (!window_) return gone();
  gtk_window_deiconify(window_);
  return core::ok();
}

// Presents the window, then gives the web view keyboard focus so key presses reach the page. A
// window without a view is still presented.
Status Window::focus() {
  if (!window_) return gone();
  gtk_window_present(window_);
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
  return core::ok();
}

Status Window::set_title(const std::string& title) {
  if (!window_) return gone();
  gtk_window_set_title(window_, title.c_str());
  return core::ok();
}

// Checks view_, not window_. While loads are held, the address only replaces the held one. For
// example, hold_loads("a") followed by navigate("b") leaves "b" for release_loads to load.
Status Window::navigate(const std::string& url) {
  if (!view_) return gone();
  if (loads_held_) {
    held_url_ = url;
    return core::ok();
  }
  webkit_web_view_load_uri(view_, url.c_str());
  return core::ok();
}

void Window::note_input() { activation_.note_input(std::chrono::steady_clock::now()); }

bool Window::take_activation() { return activation_.take(std::chrono::steady_clock::now()); }

void Window::hold_loads(std::string first_url) {
  loads_held_ = true;
  held_url_ = std::move(first_url);
}

// The fence flag is written even when nothing was held. Only the first release after a hold loads
// anything, and clearing held_url_ means a second call loads nothing.
void Window::release_loads(bool fenced) {
  fenced_ = fenced;
  if (!loads_held_) return;
  loads_held_ = false;
  if (view_) webkit_web_view_load_uri(view_, held_url_.c_str());
  held_url_.clear();
}

// Returns nothing both when the view is gone and when WebKit has no address yet.
std::optional<std::string> Window::url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

// The GDK state decides only when it says full screen. Otherwise fullscreen_asked_ answers, and
// both set_fullscreen and remember_fullscreen write it.
std::optional<bool> Window::is_fullscreen() const {
  if (!window_) return std::nullopt;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN)) return true;
  // Without a window manager the request is never confirmed; the last request stands for it.
  return fullscreen_asked_;
}

// The request is recorded before GTK is asked, so is_fullscreen follows it until the desktop
// reports otherwise.
Status Window::set_fullscreen(bool fullscreen) {
  if (!window_) return gone();
  fullscreen_asked_ = fullscreen;
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return core::ok();
}

Status Window::set_icon(GdkPixbuf* icon) {
  if (!window_) return gone();
  auto fitted = fit_window_icon(icon);
  // The window gets the fitted copy, not the icon as passed.
  gtk_window_set_icon(window_, fitted.get());
  return core::ok();
}

bool Window::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

Status Window::close() {
  if (!window_) return gone();
  gtk_window_close(window_);
  return core::ok();
}

// Unlike close, destroys the widget at once, with no close request that could be prevented.
Status Window::destroy() {
  if (!window_) return gone();
  gtk_widget_destroy(GTK_WIDGET(window_));
  return core::ok();
}

Status Window::eval(const std::string& script) {
  if (!view_) return gone();
  // No callback or cancellable is passed, so the result and any error are dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return core::ok();
}

namespace {

using EvalDone = std::function<void(std::optional<std::string>)>;

// Takes back ownership of the callback that eval_with_result put on the heap, so it is freed after
// this call whatever happens. A failed evaluation, or a value that cannot become JSON, leaves text
// empty; done runs exactly once either way.
void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalDone> done(static_cast<EvalDone*>(data));
  std::optional<std::string> text;
  if (auto value = GObjectPtr<JSCValue>::adopt(
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))) {
    if (GCharPtr json{jsc_value_to_json(value.get(), 0)}) text = json.get();
  }
  (*done)(std::move(text));
}

}  // namespace

Status Window::eval_with_result(const std::string& script, EvalDone done) {
  if (!view_) return gone();
  // The callback goes on the heap because the async call carries only a raw pointer; on_evaluated
  // deletes it.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_evaluated,
                                      new EvalDone(std::move(done)));
  return core::ok();
}

}  // namespace corvella::fw
