// The application's shared insides; only the framework's own files include this.
#pragma once

#include <glib.h>

#include <map>
#include <mutex>

#include "application/application.h"
#include "base/gobject_ptr.h"

namespace corvella::fw {

struct AppInner {
  AppContext context;
  PathResolver paths{""};
  std::vector<std::string> args;
  std::vector<char*> argv_storage;
  int argc = 0;
  char** argv = nullptr;
  StateStore states;
  std::vector<Component> components;
  std::function<Status(App&)> setup_hook;
  bool native_dialogs = false;

  std::map<std::string, std::shared_ptr<Window>> windows;  // main thread only
  // Files served to a window's asset requests in place of the embedded table; main thread only.
  std::map<std::string, std::shared_ptr<const WindowAssets>> window_assets;
  mutable std::mutex labels_mutex;
  std::vector<std::string> labels;  // snapshot of the window labels for other threads

  std::mutex listeners_mutex;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners;

  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<GdkPixbuf> icon;
  std::vector<std::shared_ptr<void>> kept;
  GMainLoop* loop = nullptr;
  int exit_code = 0;

  void dispatch(App& app, const RunEvent& event);
  void refresh_labels();
};

// Builds the shared web-engine context and serves the embedded assets from it.
Status prepare_web_context(App& app);
std::string embedded_origin_of(const AppContext& context);
std::string content_security_policy(const AppContext& context, std::string_view html_path,
                                    const WindowAssets* window_assets = nullptr);

// Gives the window's web view the command channel when some command admits its label.
void attach_command_channel(App& app, const std::string& label, WebKitUserContentManager* ucm);
bool window_takes_commands(const AppContext& context, const std::string& label);

}  // namespace corvella::fw
