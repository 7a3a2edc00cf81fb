// An application with the app-host component, built in the test process, and a way to call its
// commands as the launcher page would.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app_host.h"
#include "application/application.h"

namespace corvella::apphost::testing {

struct CallResult {
  bool handled = false;
  bool ok = false;
  std::string text;  // the JSON text of a value, or the error text
};

// A call on its way: answered by the command, waited for by the test.
class PendingCall : public fw::Responder {
 public:
  void resolve_text(std::string json_text) override;
  void reject(std::string message) override;
  bool answered();
  // Runs the main loop until the answer is there (at most 20 s).
  CallResult wait();

 private:
  void finish(bool ok, std::string text);

  std::mutex mutex_;
  bool done_ = false;
  bool ok_ = false;
  std::string text_;
};

// Gives each test its own data folder (XDG_DATA_HOME) before the application reads it.
class TestApp {
 public:
  TestApp();
  ~TestApp();
  fw::App& app() { return *app_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // Writes a state file before the application is built.
  void write_file(const std::string& name, const std::string& content);
  // Builds the application (once); state files written before are read by the set-up.
  fw::App& build();
  CallResult call(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
                  const std::string& caller = "_launcher");
  // Dispatches the call without waiting for its answer; null for a name the table does not hold.
  std::shared_ptr<PendingCall> start_call(const std::string& command,
                                          const nlohmann::json& args = nlohmann::json::object(),
                                          const std::string& caller = "_launcher");
  std::string read_file(const std::string& name) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path data_dir_;
  std::optional<fw::App> app_;
};

HostConfig test_host_config();

}  // namespace corvella::apphost::testing
