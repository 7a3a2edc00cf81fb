// The application: components, managed states, windows, the event loop and its run events.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/scheme_request.h"
#include "base/async_runtime.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/state_store.h"
#include "shell/app_context.h"
#include "windows/window.h"

namespace corvella::fw {

class App;

// Answers one command call exactly once. Dropping it unanswered rejects the call, so a page is
// never left waiting.
class Responder {
 public:
  virtual ~Responder() = default;
  // Resolves with a JSON text as it is written, so an answer's member order reaches the page.
  virtual void resolve_text(std::string json_text) = 0;
  void resolve(const nlohmann::json& value) {
    resolve_text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  virtual void reject(std::string message) = 0;
};

struct Invocation {
  std::string command;  // the name after "plugin:<component>|"
  nlohmann::json args;  // a JSON object
  std::string window_label;
  std::shared_ptr<Responder> responder;
};

struct RunEvent {
  enum class Kind {
    Ready,
    ExitRequested,  // the last window went; preventable
    Exit,           // the loop has ended
    WindowFocused,
    WindowUnfocused,
    WindowCloseRequested,  // preventable
    WindowDestroyed,
    MenuItem,
  };
  explicit RunEvent(Kind event_kind, std::string window_label = {})
      : kind(event_kind), label(std::move(window_label)) {}

  Kind kind;
  std::string label;    // window events
  std::string menu_id;  // menu events
  int exit_code = 0;

  void prevent_default() const { *prevented_ = true; }
  bool prevented() const { return *prevented_; }

 private:
  std::shared_ptr<bool> prevented_ = std::make_shared<bool>(false);
};

struct SchemeHandler {
  std::string scheme;
  bool secure = true;
  bool cors_enabled = true;
  // How much of a request's body is read before `handle` runs (0: none); a longer body is cut.
  std::size_t body_cap = 0;
  // Runs on the main thread once the request is read; finishes it through the reply, now or
  // later, from any thread.
  std::function<void(App&, SchemeRequest, SchemeReply)> handle;
};

struct Component {
  std::string name;
  // Answers true when it takes the call (and then answers it exactly once).
  std::function<bool(App&, Invocation)> command_handler;
  // Answers false to refuse a navigation of the labelled window to the URL.
  std::function<bool(const std::string& label, const std::string& url)> navigation_hook;
  std::optional<SchemeHandler> scheme;
  std::function<Status(App&)> setup;
  // False for a component whose set-up works without a display; such components at the head of
  // the list are set up before the display is opened.
  bool needs_display = true;
  std::function<void(App&, const RunEvent&)> on_event;
};

class Builder {
 public:
  explicit Builder(AppContext context);
  Builder& component(Component component);
  Builder& setup_hook(std::function<Status(App&)> hook);
  // Initialises GTK and runs every component's set-up in registration order. The program's
  // arguments are read from the system, so that the entry point need not pass them on.
  Result<App> build();

 private:
  AppContext context_;
  std::vector<Component> components_;
  std::function<Status(App&)> setup_hook_;
};

struct AppInner;

// A shared handle to the one application; cheap to copy, usable from any thread where noted.
class App {
 public:
  explicit App(std::shared_ptr<AppInner> inner) : inner_(std::move(inner)) {}

  // Runs the loop until an exit; answers the exit status.
  int run();

  // Any thread.
  const AppContext& context() const;
  const PathResolver& paths() const;
  const std::vector<std::string>& args() const;
  StateStore& states() const;
  template <class T>
  std::shared_ptr<T> state() const {
    return states().try_get<T>();
  }
  template <class T>
  bool manage(std::shared_ptr<T> state) const {
    return states().manage(std::move(state));
  }
  AsyncRuntime& runtime() const { return AsyncRuntime::shared(); }
  std::vector<std::string> window_labels() const;
  void exit(int code) const;  // posts the exit to the main thread
  void listen(const std::string& event, std::function<void(const std::string& payload)> listener);
  void emit(const std::string& event, const std::string& payload) const;
  // The origin that serves the embedded assets, e.g. "corvella-shell://localhost".
  std::string embedded_origin() const;
  bool is_embedded_url(const std::string& url) const;

  // Main thread only.
  std::shared_ptr<Window> window(const std::string& label) const;
  Result<std::shared_ptr<Window>> build_window(WindowOptions options);
  void keep_alive(std::shared_ptr<void> object);  // lives as long as the application
  // From now on the labelled window's requests to the embedded-asset origin are answered from
  // these files instead of the embedded table (set it before the window is built).
  void serve_window_assets(const std::string& label, std::shared_ptr<const WindowAssets> assets);
  enum class Theme { Light, Dark };
  void set_theme(std::optional<Theme> theme);
  GdkPixbuf* default_icon() const;
  WebKitWebContext* web_context() const;

  AppInner& inner() const { return *inner_; }

 private:
  std::shared_ptr<AppInner> inner_;
};

}  // namespace corvella::fw
