/*
 * Builds the framework's optional components, each a named Component whose setup runs against the
 * App. The single-instance setup registers a GApplication on the session bus: a second launch
 * forwards its command line to the first and exits, while the first keeps the GApplication and
 * handler alive through the App and hands each later command line to the handler. Deep-link
 * helpers filter arguments by the configured schemes, autostart puts an Autostart in the App's
 * managed state, and native dialogs only set a flag on the App's inner state.
 */
#include "components.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "application/app_inner.h"
#include "base/gobject_ptr.h"
#include "base/main_thread.h"
#include "desktop/scheme_handler.h"
#include "url/url.h"

namespace corvella::fw {
namespace {

// The command-line signal holds a raw pointer to this, so it must live as long as the connection
// does.
struct SingleInstance {
  GObjectPtr<GApplication> application;
  SecondLaunchHandler on_second_launch;
  App app;
};

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* instance = static_cast<SingleInstance*>(data);
  int argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
  // argc counts the entries, so the vector takes exactly the arguments and not the NULL
  // terminator.
  std::vector<std::string> args(argv.get(), argv.get() + argc);
  const char* cwd = g_application_command_line_get_cwd(command_line);
  instance->on_second_launch(instance->app, std::move(args), cwd ? cwd : "");
  // The returned value becomes the exit status the second launch reports.
  return 0;
}

Status take_single_instance(App& app, SecondLaunchHandler on_second_launch) {
  const std::string& id = app.context().identifier;
  // An identifier GLib rejects turns the component off rather than failing set-up.
  if (!g_application_id_is_valid(id.c_str())) return core::ok();
  auto application = GObjectPtr<GApplication>::adopt(
      g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GError* raw_error = nullptr;
  // Without a session bus every launch runs on its own, as it would with no other instance.
  if (!g_application_register(application.get(), nullptr, &raw_error)) {
    GErrorPtr ignored(raw_error);
    return core::ok();
  }
  if (g_application_get_is_remote(application.get())) {
    // In a second launch this forwards the arguments and working folder to the primary instance
    // and returns once it has handled them.
    g_application_run(application.get(), app.inner().argc, app.inner().argv);
    std::exit(0);
  }
  auto instance = std::make_shared<SingleInstance>(
      SingleInstance{application, std::move(on_second_launch), app});
  // The raw pointer stays usable because keep_alive below hands the shared instance to the App.
  g_signal_connect(application.get(), "command-line", G_CALLBACK(on_command_line), instance.get());
  app.keep_alive(instance);
  return core::ok();
}

bool scheme_is(const std::string& link, const std::string& scheme) {
  // For scheme "myapp", "myapp:x" passes (7 bytes > 6, prefix matched ignoring ASCII case, ':' at
  // index 5), while "myapp:" alone fails because 6 is not greater than 6.
  return link.size() > scheme.size() + 1 &&
         g_ascii_strncasecmp(link.c_str(), scheme.c_str(), scheme.size()) == 0 &&
         link[scheme.size()] == ':';
}

bool is_deep_link(const App& app, const std::string& link) {
  // The same parser as the link router's, so no link the router would take is dropped here.
  if (!core::parse_url(link)) return false;
  for (const auto& scheme : app.context().deep_link_schemes) {
    if (scheme_is(link, scheme)) return true;
  }
  return false;
}

struct AutostartState {
  Autostart autostart;
};

}  // namespace

Component single_instance_component(SecondLaunchHandler on_second_launch) {
  Component component;
  component.name = "single-instance";
  component.needs_display = false;
  component.setup = [on_second_launch](App& app) {
    return take_single_instance(app, on_second_launch);
  };
  return component;
}

Component deep_link_component() {
  Component component;
  component.name = "deep-link";
  return component;
}

std::vector<std::string> launch_links(const App& app) {
  std::vector<std::string> links;
  const auto& args = app.args();
  // Index 0 is the program itself, so it is never taken as a link.
  for (size_t i = 1; i < args.size(); ++i) {
    if (is_deep_link(app, args[i])) links.push_back(args[i]);
  }
  return links;
}

void take_second_launch_links(App& app, const std::vector<std::string>& args) {
  // Anything other than exactly the program and one configured link raises nothing.
  if (args.size() != 2 || !is_deep_link(app, args[1])) return;
  // The payload is a JSON array text such as ["myapp:x"].
  app.emit(kNewUrlEvent, nlohmann::json::array({args[1]}).dump());
}

Status register_deep_link_scheme(const App& app, const std::string& scheme) {
  const auto& schemes = app.context().deep_link_schemes;
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end())
    return fail("\"" + scheme + "\" is not a configured scheme");
  // The entry names every configured scheme, not just the one asked for.
  return write_scheme_handler_entry(app.context().package.product_name, schemes);
}

Component autostart_component(std::vector<std::string> args) {
  Component component;
  component.name = "autostart";
  component.setup = [args](App& app) {
    app.manage(std::make_shared<AutostartState>(AutostartState{
        Autostart(app.context().identifier, app.context().package.product_name, args)}));
    return Status(core::ok());
  };
  return component;
}

const Autostart* autostart_of(const App& app) {
  auto state = app.state<AutostartState>();
  // Null when the autostart component was not set up.
  return state ? &state->autostart : nullptr;
}

Component native_dialogs_component() {
  Component component;
  component.name = "dialog";
  component.setup = [](App& app) {
    app.inner().native_dialogs = true;
    // Status is spelled out so the lambda returns the same type as other setups rather than the
    // bare ok value.
    return Status(core::ok());
  };
  return component;
}

Component named_component(std::string name) {
  Component component;
  component.name = std::move(name);
  return component;
}

}  // namespace corvella::fw
