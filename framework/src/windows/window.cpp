#include "windows/window.h"

namespace corvella::fw {
namespace {

Status gone() { return fail("the window is gone"); }

}  // namespace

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

Status Window::navigate(const std::string& url) {
  if (!view_) return gone();
  webkit_web_view_load_uri(view_, url.c_str());
  return core::ok();
}

bool Window::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

Status Window::close() {
  if (!window_) return gone();
  gtk_window_close(window_);
  return core::ok();
}

Status Window::destroy() {
  if (!window_) return gone();
  gtk_widget_destroy(GTK_WIDGET(window_));
  return core::ok();
}

Status Window::eval(const std::string& script) {
  if (!view_) return gone();
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return core::ok();
}

}  // namespace corvella::fw
