// The command channel: pages of admitted windows call native commands through one script
// message handler; every call is checked against the permission list before any handler runs.
#include <atomic>
#include <cstring>

#include "application/app_inner.h"
#include "base/main_thread.h"
#include "base/webkit_ptr.h"

namespace corvella::fw {
namespace {

// Must match the name the page script reads from window.webkit.messageHandlers and the detail of
// the signal connected in attach_command_channel.
constexpr const char* kHandlerName = "corvellaInvoke";

// The page's side of the channel. The invoke object cannot be replaced by the page, and a
// rejection carries the bare error text, as the native side gave it.
constexpr const char* kInvokeScript = R"JS((function () {
  var post = window.webkit.messageHandlers.corvellaInvoke;
  function invoke(cmd, args) {
    // Answers travel as JSON text so that the order of an object's members survives the trip.
    return post.postMessage({ cmd: String(cmd), args: args === undefined || args === null ? {} : args })
      .then(function (text) { return JSON.parse(text); })
      .catch(function (e) { throw (e && typeof e.message === 'string') ? e.message : String(e); });
  }
  Object.defineProperty(window, '__CORVELLA_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }), writable: false, configurable: false, enumerable: false
  });
})();)JS";

// One page call's answer, handed to routing and command handlers; it may be answered or dropped
// from any thread, while every engine call it makes runs on the main thread.
class ScriptResponder : public Responder {
 public:
  // Both are retained because the handler answers after the signal callback has returned, and the
  // string answer must be built in the page's own script context.
  ScriptResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(WebKitScriptMessageReplyPtr::retain(reply)),
        context_(GObjectPtr<JSCContext>::retain(context)) {}

  ~ScriptResponder() override {
    // Any call still unanswered when the last holder lets go is rejected here, so the page's
    // promise always settles.
    if (!answered_.exchange(true)) send_error("the command was dropped without an answer");
    // The last holder may be any thread: the engine's values are let go on the main thread,
    // after every answer posted before.
    post_to_main([reply = std::move(reply_), context = std::move(context_)] {});
  }

  // The page side runs JSON.parse on this string, so the text must be valid JSON.
  void resolve_text(std::string json_text) override {
    if (answered_.exchange(true)) return;
    // The lambda holds plain pointers rather than references; it relies on the destructor posting
    // the release of reply_ and context_ later on the same main-thread queue.
    post_to_main([reply = reply_.get(), context = context_.get(), text = std::move(json_text)] {
      auto js = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply, js.get());
    });
  }

  void reject(std::string message) override {
    if (answered_.exchange(true)) return;
    send_error(std::move(message));
  }

 private:
  // Does not look at answered_; each caller has already claimed the single answer before calling
  // it.
  void send_error(std::string message) {
    post_to_main([reply = reply_.get(), message = std::move(message)] {
      webkit_script_message_reply_return_error_message(reply, message.c_str());
    });
  }

  WebKitScriptMessageReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  // The first resolve, reject or destructor to swap this from false to true answers the call;
  // every later attempt does nothing.
  std::atomic<bool> answered_{false};
};

// Heap-allocated once per attached content manager and deleted by the signal's destroy notify.
struct ChannelClosure {
  App app;
  std::string label;
};

// Only the first entry naming the command is returned, so any later entry for the same command is
// never consulted.
const CommandPermission* find_permission(const AppContext& context, const std::string& command) {
  for (const auto& permission : context.permissions) {
    if (permission.command == command) return &permission;
  }
  return nullptr;
}

// Why a call is refused, or nothing when it is admitted.
std::optional<std::string> refusal(App& app, const std::string& label, const std::string& command) {
  // A command listed only for another window is refused here, even if this window is listed for
  // other commands.
  const CommandPermission* permission = find_permission(app.context(), command);
  if (!permission || permission->window_label != label)
    return "command " + command + " not allowed";
  // The check uses the web view's current URI; a window that is missing or has no URI yet fails an
  // embedded-pages-only permission.
  auto window = app.window(label);
  const char* uri =
      window && window->web_view() ? webkit_web_view_get_uri(window->web_view()) : nullptr;
  if (permission->embedded_pages_only && (!uri || !app.is_embedded_url(uri)))
    return "command " + command + " not allowed on this page";
  return std::nullopt;
}

// For example "plugin:fs|read" gives component "fs" and command "read"; the first '|' splits them,
// so later bars stay in the command.
void route(App& app, const std::string& label, const std::string& full_name, nlohmann::json args,
           std::shared_ptr<Responder> responder) {
  // "plugin:" + component + "|" + command
  constexpr std::string_view prefix = "plugin:";
  auto bar = full_name.find('|');
  // rfind at position 0 is a starts-with test.
  if (full_name.rfind(prefix, 0) != 0 || bar == std::string::npos) {
    responder->reject("command " + full_name + " not found");
    return;
  }
  std::string component_name = full_name.substr(prefix.size(), bar - prefix.size());
  std::string command = full_name.substr(bar + 1);
  // Only the first component with this name and a handler is tried: args are moved into its
  // Invocation, and a refusal breaks to the rejection below.
  for (auto& component : app.inner().components) {
    if (component.name != component_name || !component.command_handler) continue;
    if (component.command_handler(app, Invocation{command, std::move(args), label, responder}))
      return;
    break;
  }
  responder->reject("command " + full_name + " not found");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* closure = static_cast<ChannelClosure*>(data);
  // The responder is made first so that every early return below answers the call through it;
  // returning TRUE keeps the reply for that later answer.
  auto responder = std::make_shared<ScriptResponder>(reply, jsc_value_get_context(message));
  GCharPtr json(jsc_value_to_json(message, 0));
  // Parsing does not throw; bad JSON yields a discarded value, which is not an object and is
  // rejected as malformed.
  auto parsed = nlohmann::json::parse(json ? json.get() : "", nullptr, false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    responder->reject("malformed command call");
    return TRUE;
  }
  std::string command = parsed["cmd"];
  // Permission is checked before the arguments, so a refused command never reveals whether its
  // arguments were acceptable.
  if (auto reason = refusal(closure->app, closure->label, command)) {
    responder->reject(*reason);
    return TRUE;
  }
  // A missing args member becomes an empty object, while arrays, strings and numbers are refused.
  nlohmann::json args = parsed.contains("args") ? parsed["args"] : nlohmann::json::object();
  if (!args.is_object()) {
    responder->reject("command arguments must be an object");
    return TRUE;
  }
  route(closure->app, closure->label, command, std::move(args), std::move(responder));
  return TRUE;
}

}  // namespace

bool window_takes_commands(const AppContext& context, const std::string& label) {
  for (const auto& permission : context.permissions) {
    if (permission.window_label == label) return true;
  }
  return false;
}

// Call once per content manager; the closure copies the App handle and label so each message is
// judged against this window.
void attach_command_channel(App& app, const std::string& label, WebKitUserContentManager* ucm) {
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName,
                                                                         nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect_data(
      ucm, signal.c_str(), G_CALLBACK(on_message), new ChannelClosure{app, label},
      [](gpointer data, GClosure*) { delete static_cast<ChannelClosure*>(data); },
      GConnectFlags(0));
  // Injected into the top frame at document start, so the frozen invoke object exists before any
  // page script runs.
  auto script = WebKitUserScriptPtr::adopt(
      webkit_user_script_new(kInvokeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, script.get());
}

}  // namespace corvella::fw
