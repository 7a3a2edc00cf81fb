#include "app_host.h"

#include "app_host_state.h"
#include "dispatcher.h"
#include "launcher_bundle.h"

namespace corvella::apphost {
namespace {

fw::Status setup_app_host(const HostConfig& config, fw::App& app) {
  set_booted_bundle(BootedBundle{});
  auto state = std::make_shared<AppHostState>();
  state->config = config;
  app.manage(state);
  return core::ok();
}

void answer_bridge_unavailable(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                      "not implemented on this platform yet: bridge");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

fw::Component app_host_component(HostConfig config) {
  fw::Component component;
  component.name = "app-host";
  component.command_handler = [](fw::App& app, fw::Invocation call) {
    return dispatch_command(app, std::move(call));
  };
  component.navigation_hook = [](const std::string& label, const std::string& url) {
    return guard_launcher_navigation(label, url, "corvella-shell://localhost");
  };
  component.scheme = fw::SchemeHandler{
      kBridgeScheme, true, true, [](fw::App&, WebKitURISchemeRequest* request, const std::string&) {
        answer_bridge_unavailable(request);
      }};
  component.setup = [config](fw::App& app) { return setup_app_host(config, app); };
  return component;
}

}  // namespace corvella::apphost
