/*
 * Backs the tests with a throwaway app. TestApp makes a temporary folder, points XDG_DATA_HOME at
 * it, builds the app once on first use and sends commands straight to the app host's handler. Each
 * command gets a PendingCall: resolve_text or reject records its single answer under a mutex, and
 * wait() turns the main context until that answer appears or 20 s pass. The destructor closes
 * every window the app made before removing the folder.
 */
#include "test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/app_inner.h"
#include "base/main_thread.h"
#include "components.h"

namespace corvella::apphost::testing {
// Both resolve_text and reject go through finish, which records the one answer.
void PendingCall::resolve_text(std::string json_text) { finish(true, std::move(json_text)); }

void PendingCall::reject(std::string message) { finish(false, std::move(message)); }

bool PendingCall::answered() {
  std::lock_guard lock(mutex_);
  return done_;
}

// Runs the main loop while waiting, so answers posted to the main thread arrive.
CallResult PendingCall::wait() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      // The first field of CallResult marks the command as handled; ok_ and text_ carry the
      // answer.
      if (done_) return {true, ok_, text_};
    }
    // A non-blocking turn of the default context delivers answers posted to the main thread, and
    // the short sleep keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the command was never answered";
  // A timeout counts as handled but failed, so callers see ok false with the text "no answer".
  return {true, false, "no answer"};
}

void PendingCall::finish(bool ok, std::string text) {
  std::lock_guard lock(mutex_);
  // A second answer is flagged as a test failure and then overwrites the first.
  if (done_) ADD_FAILURE() << "answered twice";
  done_ = true;
  ok_ = ok;
  text_ = std::move(text);
}

HostConfig test_host_config() {
  HostConfig config;
  config.apps_domain = "corvella.page";
  config.site_domain = "corvella.app";
  config.catalog_cache_file = "catalog-cache.json";
  config.shell_version = {0, 3, 4};
  config.trusted_origins = {{"https://corvella.app", "https://api.corvella.app",
                             "https://dev.corvella.app", "https://api.dev.corvella.app"}};
  return config;
}

TestApp::TestApp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "app-host-test.XXXXXX").string();
  // mkdtemp fills in the XXXXXX of pattern in place and creates the folder. The app's data then
  // goes to a subfolder named after the identifier set in build().
  root_ = mkdtemp(pattern.data());
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
  data_dir_ = root_ / "app.corvella.test";
}

TestApp::~TestApp() {
  // Windows are destroyed before the folder is removed.
  for (const auto& label : app_ ? app_->window_labels() : std::vector<std::string>{})
    if (auto window = app_->window(label)) (void)window->destroy();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TestApp::write_file(const std::string& name, const std::string& content) {
  // The data folder may not exist yet when a test writes before the app has.
  std::filesystem::create_directories(data_dir_);
  std::ofstream(data_dir_ / name, std::ios::binary) << content;
}

std::string TestApp::read_file(const std::string& name) const {
  std::ifstream in(data_dir_ / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fw::App& TestApp::build() {
  // Built once and cached; a failed build aborts, since every later call needs an app.
  if (app_) return *app_;
  fw::AppContext context;
  context.identifier = "app.corvella.test";
  context.package.version = "0.3.4";
  fw::Builder builder(std::move(context));
  // The app host component is added last, which start_call relies on when it takes
  // components.back().
  builder.component(fw::autostart_component({"--background"}))
      .component(app_host_component(test_host_config()));
  auto built = builder.build();
  if (!built) {
    ADD_FAILURE() << built.error().message;
    std::abort();
  }
  app_ = std::move(built).value();
  return *app_;
}

std::shared_ptr<PendingCall> TestApp::start_call(const std::string& command,
                                                 const nlohmann::json& args,
                                                 const std::string& caller) {
  fw::App& application = build();
  auto responder = std::make_shared<PendingCall>();
  // command_handler returns whether it took the command. If it did not, no PendingCall is
  // returned, and call() reports the command as not handled.
  bool handled = application.inner().components.back().command_handler(
      application, fw::Invocation{command, args, caller, responder});
  return handled ? responder : nullptr;
}

CallResult TestApp::call(const std::string& command, const nlohmann::json& args,
                         const std::string& caller) {
  auto pending = start_call(command, args, caller);
  if (!pending) return {false, false, {}};
  return pending->wait();
}

}  // namespace corvella::apphost::testing
