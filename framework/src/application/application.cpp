/*
 * Builds the application and its windows on GTK and the web engine, and turns toolkit signals into
 * RunEvents that AppInner::dispatch hands to every component in order. Builder::build reads the
 * process arguments and sets up components, opening the display only when needed, then prepares
 * the shared web context. App::run creates the configured windows, runs the set-up hook, sends
 * Ready and spins the main loop until exit. Each window has one heap WindowSignals record shared
 * by all its handlers. The window map is main-thread only, with a locked label snapshot for other
 * threads.
 */
#include "application/application.h"

#include <algorithm>
#include <cstdio>

#include "application/app_inner.h"
#include "application/frame_fence.h"
#include "base/main_thread.h"
#include "base/panic.h"
#include "base/webkit_ptr.h"
#include "windows/menu_bar.h"
#include "windows/script_dialogs.h"

namespace corvella::fw {
namespace {

// One record per window: the label and copies of the option callbacks. Handlers look the live
// window up by label. download_handler holds the id of this record's handler on the shared web
// context, so on_destroy can disconnect it.
struct WindowSignals {
  App app;
  std::string label;
  std::function<void(WebKitDownload*)> on_download;
  std::function<void()> on_destroyed;
  PermissionHandler on_permission_request;
  std::function<bool(const NavigationRequest&)> on_navigation;
  std::function<void(const std::string&)> on_new_window;
  std::function<void(const std::string&)> on_main_frame_stopped;
  std::function<void(WebKitWebProcessTerminationReason)> on_web_process_ended;
  gulong download_handler = 0;
};

// Dispatches to every component, then copies the event into out when one is given.
void send(App& app, RunEvent::Kind kind, const std::string& label, RunEvent* out = nullptr) {
  RunEvent event{kind, label};
  app.inner().dispatch(app, event);
  if (out) *out = event;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  send(signals->app, RunEvent::Kind::WindowFocused, signals->label);
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  send(signals->app, RunEvent::Kind::WindowUnfocused, signals->label);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  RunEvent event{RunEvent::Kind::WindowCloseRequested, signals->label};
  signals->app.inner().dispatch(signals->app, event);
  // TRUE stops GTK from destroying the window, so a component that prevents the close keeps it
  // open.
  return event.prevented() ? TRUE : FALSE;
}

// Runs after the closed window's entry is gone. When none are left, components get ExitRequested,
// and unless one prevents it the app exits with 0.
void request_exit_if_last(App& app) {
  if (!app.inner().windows.empty()) return;
  RunEvent event{RunEvent::Kind::ExitRequested};
  app.inner().dispatch(app, event);
  if (!event.prevented()) app.exit(0);
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  // A copy, so the calls below do not reach through the signals record for the app.
  App app = signals->app;
  // The shared web context outlives the window; its handler must not outlive the closure.
  g_signal_handler_disconnect(app.web_context(), signals->download_handler);
  AppInner& inner = app.inner();
  auto it = inner.windows.find(signals->label);
  // A newer window may already hold the label; only forget the one that went.
  if (it != inner.windows.end() && GTK_WIDGET(it->second->gtk_window()) == widget) {
    it->second->forget_widgets();
    inner.windows.erase(it);
    // The other threads' label snapshot must follow every change to the map.
    inner.refresh_labels();
  }
  if (signals->on_destroyed) signals->on_destroyed();
  // WindowDestroyed goes out even when the map now holds a newer window of this label.
  send(app, RunEvent::Kind::WindowDestroyed, signals->label);
  request_exit_if_last(app);
}

// The window that this signal's web view belongs to (not a newer window of the same label).
std::shared_ptr<Window> window_of(WindowSignals& signals, WebKitWebView* view) {
  // A label lookup can find a window that replaced this one; comparing web views rejects it.
  auto window = signals.app.window(signals.label);
  return window && window->web_view() == view ? window : nullptr;
}

// The fetch destination the engine gives a request names the kind of frame it loads; a request
// that carries none yet (a navigation's first request, before it goes out) says nothing.
core::NavigationFrame frame_of(WebKitURIRequest* request, bool fenced) {
  // Example: "Sec-Fetch-Dest: iframe" gives kInner. A missing header gives kEither, or
  // kEitherFenced when the window's main frame is fenced.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  const std::string_view named = destination ? destination : "";
  if (named == "document") return core::NavigationFrame::kMain;
  if (named == "iframe" || named == "frame" || named == "embed" || named == "object")
    return core::NavigationFrame::kInner;
  return fenced ? core::NavigationFrame::kEitherFenced : core::NavigationFrame::kEither;
}

std::string request_url(WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  // A request with no URI is treated as an empty URL.
  return uri ? uri : "";
}

// Every component hook may veto by label and URL, and the first refusal ends the check unasked.
// Then the window's own handler decides, and a window without one allows the navigation.
bool navigation_allowed(WindowSignals& signals, const NavigationRequest& request) {
  for (const auto& component : signals.app.inner().components) {
    if (component.navigation_hook && !component.navigation_hook(signals.label, request.url))
      return false;
  }
  // A copy: the handler may close the window, and with it these signals.
  auto decide = signals.on_navigation;
  return !decide || decide(request);
}

void note_gesture(WindowSignals& signals, WebKitWebView* view, WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  if (auto window = window_of(signals, view)) window->note_input();
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Response decisions pass untouched; only navigations and new-window requests are judged.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* signals = static_cast<WindowSignals*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // Noted first, so the gesture is recorded before on_new_window or the navigation checks run.
  note_gesture(*signals, view, action);
  // New-window requests go to on_new_window and are always ignored by the engine; without that
  // callback they are judged like any navigation.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && signals->on_new_window) {
    webkit_policy_decision_ignore(decision);
    auto requested = signals->on_new_window;
    requested(request_url(request));
    return TRUE;
  }
  auto window = window_of(*signals, view);
  const NavigationRequest asked{request_url(request),
                                frame_of(request, window && window->main_frame_fenced())};
  if (!navigation_allowed(*signals, asked)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves an allowed navigation to the engine's default handling.
  return FALSE;
}

// A script's window.open reaches here without a new-window decision first.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  // Only connected when on_new_window is set, so the copy below is callable. Returning null means
  // the engine makes no view of its own.
  auto* signals = static_cast<WindowSignals*>(data);
  note_gesture(*signals, view, action);
  auto requested = signals->on_new_window;
  requested(request_url(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// A load the fence stopped ends quietly: the page stays, and the window hears where it went.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // Other failures return FALSE so the engine's usual error handling runs.
  if (!stopped_by_fence(error)) return FALSE;
  auto stopped = static_cast<WindowSignals*>(data)->on_main_frame_stopped;
  if (stopped) stopped(uri ? uri : "");
  return TRUE;
}

// The person's clicks, touches and keys on the page; the engine sees them after this.
gboolean on_input(GtkWidget* view, GdkEvent* event, gpointer data) {
  const GdkEventType type = gdk_event_get_event_type(event);
  // Only presses and touch starts count as input; releases and motion do not.
  if (type != GDK_BUTTON_PRESS && type != GDK_KEY_PRESS && type != GDK_TOUCH_BEGIN) return FALSE;
  if (auto window = window_of(*static_cast<WindowSignals*>(data), WEBKIT_WEB_VIEW(view)))
    window->note_input();
  // FALSE so the event still reaches the page.
  return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // Only connected when on_web_process_ended is set, so the call needs no check.
  auto ended = static_cast<WindowSignals*>(data)->on_web_process_ended;
  ended(reason);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Only fullscreen changes matter; the new state is remembered on the live window.
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  auto* signals = static_cast<WindowSignals*>(data);
  if (auto window = signals->app.window(signals->label))
    window->remember_fullscreen((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  return FALSE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  // download-started fires on the shared context for every window's downloads. Only those started
  // from this window's current web view reach its handler, and downloads with no view are skipped.
  if (webkit_download_get_web_view(download) != nullptr && signals->on_download) {
    auto window = signals->app.window(signals->label);
    if (window && webkit_download_get_web_view(download) == window->web_view())
      signals->on_download(download);
  }
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  // A copy: deciding may close the window, and with it these signals.
  auto decide = static_cast<WindowSignals*>(data)->on_permission_request;
  decide(view, request, PermissionReply(request));
  // TRUE keeps the engine from answering on its own; the answer comes through the PermissionReply.
  return TRUE;
}

std::string absolute_url(const App& app, const std::string& url) {
  if (url.find("://") != std::string::npos || url.rfind("about:", 0) == 0) return url;
  return app.embedded_origin() + (url.rfind('/', 0) == 0 ? "" : "/") + url;
}

GObjectPtr<WebKitSettings> web_view_settings(const WindowOptions& options) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* raw = settings.get();
  if (options.user_agent) webkit_settings_set_user_agent(raw, options.user_agent->c_str());
  // Media turns on all four media features together; without it the engine defaults stay.
  if (options.media) {
    webkit_settings_set_enable_media(raw, TRUE);
    webkit_settings_set_enable_media_stream(raw, TRUE);
    webkit_settings_set_enable_mediasource(raw, TRUE);
    webkit_settings_set_enable_webrtc(raw, TRUE);
  }
  return settings;
}

WebKitWebView* make_web_view(App& app, const WindowOptions& options) {
  auto ucm = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (window_takes_commands(app.context(), options.label))
    attach_command_channel(app, options.label, ucm.get());
  // A null-terminated array of C strings that point into options, which outlives these calls. With
  // no patterns, nullptr is passed so the scripts run in every top frame.
  std::vector<const char*> allowed;
  for (const auto& pattern : options.init_script_urls) allowed.push_back(pattern.c_str());
  allowed.push_back(nullptr);
  for (const auto& source : options.init_scripts) {
    auto script = WebKitUserScriptPtr::adopt(webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        options.init_script_urls.empty() ? nullptr : allowed.data(), nullptr));
    webkit_user_content_manager_add_script(ucm.get(), script.get());
  }
  for (const auto& source : options.style_sheets) {
    auto sheet = WebKitUserStyleSheetPtr::adopt(
        webkit_user_style_sheet_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
    webkit_user_content_manager_add_style_sheet(ucm.get(), sheet.get());
  }
  GObjectPtr<WebKitSettings> settings = web_view_settings(options);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                            "user-content-manager", ucm.get(), "settings",
                                            settings.get(), nullptr));
  // Attached before the view loads anything, so even the first page gets these behaviours.
  if (app.inner().native_dialogs) attach_native_script_dialogs(view);
  if (options.download_embedded_responses) download_embedded_responses(view);
  if (options.download_handler)
    attach_download_handler(app.web_context(), options.download_handler);
  return view;
}

// Menu choices become MenuItem events carrying the chosen item's id.
void send_menu_event(App app, const std::string& id) {
  RunEvent event{RunEvent::Kind::MenuItem};
  event.menu_id = id;
  app.inner().dispatch(app, event);
}

GtkWindow* make_gtk_window(App& app, const WindowOptions& options, WebKitWebView* view) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width, options.height);
  gtk_window_set_resizable(window, options.resizable);
  // The minimum is the whole window's, menu bar included; the web view takes what is left.
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Without a menu bar the view itself also gets the minimum; with one, the bar uses part of the
    // window's minimum and the view takes the rest.
    if (options.menu_bar.empty())
      gtk_widget_set_size_request(GTK_WIDGET(view), options.min_width, options.min_height);
  }
  // A group of its own: a question modal to this window holds this window alone, never the
  // others.
  auto group = GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), window);
  if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = app.default_icon()) gtk_window_set_icon(window, icon);
  if (!options.menu_bar.empty()) {
    GtkWidget* bar = build_menu_bar(window, options.menu_bar,
                                    [app](const std::string& id) { send_menu_event(app, id); });
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The bar keeps its natural height, and the view expands to fill the rest.
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }
  return window;
}

void connect_window(App& app, const WindowOptions& options, GtkWindow* window,
                    WebKitWebView* view) {
  // One record serves every handler connected below and is freed only with the destroy connection.
  auto* signals = new WindowSignals{app,
                                    options.label,
                                    options.on_download,
                                    options.on_destroyed,
                                    options.on_permission_request,
                                    options.on_navigation,
                                    options.on_new_window,
                                    options.on_main_frame_stopped,
                                    options.on_web_process_ended};
  // Destroy notify for the destroy connection: it deletes the record when that handler is dropped.
  auto free_signals = [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); };
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), signals);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), signals);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), signals);
  // Optional handlers are connected only when their callback exists, which is why those handlers
  // call it without checking.
  if (signals->on_permission_request)
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), signals);
  if (signals->on_new_window) g_signal_connect(view, "create", G_CALLBACK(on_create), signals);
  if (signals->on_main_frame_stopped)
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), signals);
  for (const char* input : {"button-press-event", "key-press-event", "touch-event"})
    g_signal_connect(view, input, G_CALLBACK(on_input), signals);
  if (signals->on_web_process_ended) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     signals);
  }
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), signals);
  // Connected on the shared context rather than the window, so on_destroy must disconnect it by
  // this id.
  signals->download_handler = g_signal_connect(app.web_context(), "download-started",
                                               G_CALLBACK(on_download_started), signals);
  // The destroy handler owns the closure: it is the window's last signal.
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), signals, free_signals,
                        GConnectFlags(0));
}

std::vector<std::string> program_arguments() {
  std::vector<std::string> args;
  // The file holds the arguments separated by NUL bytes. Each NUL ends one argument, so "a\0b\0"
  // gives {"a", "b"}. An unreadable file gives an empty list.
  FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (!file) return args;
  std::string current;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  std::fclose(file);
  return args;
}

}  // namespace

// Components are called in registration order, and those without on_event are skipped.
void AppInner::dispatch(App& app, const RunEvent& event) {
  for (auto& component : components) {
    if (component.on_event) component.on_event(app, event);
  }
}

// Rebuilt under the lock after any change to the map; labels come out in the map's sorted order.
void AppInner::refresh_labels() {
  std::lock_guard lock(labels_mutex);
  labels.clear();
  for (const auto& [label, window] : windows) labels.push_back(label);
}

Builder::Builder(AppContext context) : context_(std::move(context)) {}

Builder& Builder::component(Component component) {
  components_.push_back(std::move(component));
  return *this;
}

Builder& Builder::setup_hook(std::function<Status(App&)> hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

// Marks the calling thread as the main thread, which build_window later requires.
Result<App> Builder::build() {
  mark_main_thread();
  auto inner = std::make_shared<AppInner>();
  inner->args = program_arguments();
  // argv points into the strings of args, so args must not change size after this. The trailing
  // null follows the argv convention and is not counted in argc.
  for (auto& arg : inner->args) inner->argv_storage.push_back(arg.data());
  inner->argv_storage.push_back(nullptr);
  inner->argc = static_cast<int>(inner->args.size());
  inner->argv = inner->argv_storage.data();
  // Read before context_ is moved into inner on the next line.
  inner->paths = PathResolver(context_.identifier);
  inner->context = std::move(context_);
  inner->components = std::move(components_);
  inner->setup_hook = std::move(setup_hook_);
  App app(inner);
  const AppContext& context = inner->context;
  // The icon is made only when the RGBA buffer is exactly size*size*4 bytes; for size 64 that is
  // 16384. The pixbuf wraps the context's buffer without copying it and has no free function.
  if (context.default_icon_size > 0 &&
      context.default_icon_rgba.size() ==
          static_cast<size_t>(context.default_icon_size * context.default_icon_size * 4)) {
    inner->icon = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        context.default_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, context.default_icon_size,
        context.default_icon_size, context.default_icon_size * 4, nullptr, nullptr));
  }
  // The display is opened only when the first component that needs one is set up: a later
  // launch without a display (a link opened from a terminal or a service) still hands its
  // arguments to the running instance.
  bool display_open = false;
  const auto open_display = [&inner, &display_open] {
    if (display_open) return true;
    // gtk_init_check gets copies of the count and pointer, so inner->argc and inner->argv are not
    // reassigned.
    int gtk_argc = inner->argc;
    char** gtk_argv = inner->argv;
    display_open = gtk_init_check(&gtk_argc, &gtk_argv);
    return display_open;
  };
  // Components are set up in order, and each one that needs a display opens it first. The first
  // failure ends the build with that component's name.
  for (auto& component : inner->components) {
    if (component.needs_display && !open_display()) return fail("cannot open the display");
    if (!component.setup) continue;
    if (auto status = component.setup(app); !status)
      return fail(component.name + ": " + status.error().message);
  }
  // Opened here even when no component asked, since the web context and windows need it.
  if (!open_display()) return fail("cannot open the display");
  CORVELLA_TRY_STATUS(prepare_web_context(app));
  sweep_ended_fence_rules(app);
  return app;
}

int App::run() {
  AppInner& inner = *inner_;
  inner.loop = g_main_loop_new(nullptr, FALSE);
  // Windows are created in config order when create is set; any failure returns 1 before the hook
  // runs.
  for (const auto& config : inner.context.windows) {
    if (!config.create) continue;
    if (auto built = build_window(WindowOptions::from_config(config)); !built) return 1;
  }
  // Only what the shell cannot run without fails the hook; that is a panic, so the crash log
  // keeps its words.
  if (inner.setup_hook) {
    if (auto status = inner.setup_hook(*this); !status) {
      core::panic("the set-up hook failed: " + status.error().message);
    }
  }
  // Ready follows the windows and the hook. Exit, with the code passed to App::exit, follows the
  // end of the loop.
  send(*this, RunEvent::Kind::Ready, "");
  g_main_loop_run(inner.loop);
  RunEvent exit_event{RunEvent::Kind::Exit};
  exit_event.exit_code = inner.exit_code;
  inner.dispatch(*this, exit_event);
  remove_private_fence_rules();
  return inner.exit_code;
}

const AppContext& App::context() const { return inner_->context; }
const PathResolver& App::paths() const { return inner_->paths; }
const std::vector<std::string>& App::args() const { return inner_->args; }
StateStore& App::states() const { return inner_->states; }

std::vector<std::string> App::window_labels() const {
  // Safe to call from any thread: it returns a copy of the snapshot.
  std::lock_guard lock(inner_->labels_mutex);
  return inner_->labels;
}

void App::exit(int code) const {
  auto inner = inner_;
  // The shared pointer is captured so AppInner lives until the posted task runs. Before run
  // creates the loop, only the code is stored.
  post_to_main([inner, code] {
    inner->exit_code = code;
    if (inner->loop) g_main_loop_quit(inner->loop);
  });
}

void App::listen(const std::string& event,
                 std::function<void(const std::string& payload)> listener) {
  std::lock_guard lock(inner_->listeners_mutex);
  inner_->listeners.emplace(event, std::move(listener));
}

void App::emit(const std::string& event, const std::string& payload) const {
  // Listeners are copied under the lock and called outside it, so a listener may call listen or
  // emit. Listeners for one event run in the order they were added.
  std::vector<std::function<void(const std::string&)>> targets;
  {
    std::lock_guard lock(inner_->listeners_mutex);
    auto [first, last] = inner_->listeners.equal_range(event);
    for (auto it = first; it != last; ++it) targets.push_back(it->second);
  }
  for (auto& target : targets) target(payload);
}

void App::serve_window_assets(const std::string& label,
                              std::shared_ptr<const WindowAssets> assets) {
  inner_->window_assets[label] = std::move(assets);
}

std::string App::embedded_origin() const { return embedded_origin_of(inner_->context); }

bool App::is_embedded_url(const std::string& url) const {
  std::string origin = embedded_origin();
  // The origin must be followed by '/': "O/a" counts, but "O" alone and "Ox/a" do not.
  return url.size() > origin.size() && url.compare(0, origin.size(), origin) == 0 &&
         url[origin.size()] == '/';
}

std::shared_ptr<Window> App::window(const std::string& label) const {
  auto it = inner_->windows.find(label);
  return it == inner_->windows.end() ? nullptr : it->second;
}

// The map entry is added before connect_window, so handlers' label lookups find this window. With
// main-frame origins, the first load is held until the fence reports. The callback holds only a
// weak pointer, so it never keeps a closed window alive.
Result<std::shared_ptr<Window>> App::build_window(WindowOptions options) {
  if (!on_main_thread()) return fail("windows are built on the main thread");
  // A label already in use is refused rather than replacing the live window.
  if (inner_->windows.count(options.label))
    return fail("a window labelled " + options.label + " exists");
  WebKitWebView* view = make_web_view(*this, options);
  GtkWindow* gtk_window = make_gtk_window(*this, options, view);
  auto window = std::make_shared<Window>(options.label, gtk_window, view);
  inner_->windows[options.label] = window;
  inner_->refresh_labels();
  connect_window(*this, options, gtk_window, view);
  const std::string first_url = absolute_url(*this, options.url);
  if (options.main_frame_origins.empty()) {
    webkit_web_view_load_uri(view, first_url.c_str());
  } else {
    window->hold_loads(first_url);
    fence_main_frame(*this, webkit_web_view_get_user_content_manager(view),
                     options.main_frame_origins,
                     [held = std::weak_ptr<Window>(window)](bool fenced) {
                       if (auto built = held.lock()) built->release_loads(fenced);
                     });
  }
  if (options.visible) {
    gtk_widget_show_all(GTK_WIDGET(gtk_window));
  } else {
    // A hidden window still gets its children shown and is realized, so the web view has its
    // widgets while the window stays off screen.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(gtk_window)));
    gtk_widget_realize(GTK_WIDGET(gtk_window));
  }
  return window;
}

// Kept until AppInner itself is released.
void App::keep_alive(std::shared_ptr<void> object) { inner_->kept.push_back(std::move(object)); }

void App::set_theme(std::optional<Theme> theme) {
  GtkSettings* settings = gtk_settings_get_default();
  // Without GTK settings, for example before a display is open, the call does nothing.
  if (!settings) return;
  if (!theme) {
    // nullopt hands the dark preference back to GTK's default.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    return;
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == Theme::Dark, nullptr);
}

GdkPixbuf* App::default_icon() const { return inner_->icon.get(); }
WebKitWebContext* App::web_context() const { return inner_->web_context.get(); }

}  // namespace corvella::fw
