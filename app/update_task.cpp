#include "update_task.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "desktop/app_updater.h"
#include "windows/message_dialogs.h"

namespace corvella::app {
namespace {

constexpr std::chrono::seconds kFirstCycle{20};
constexpr std::chrono::seconds kBetweenCycles{21600};

void run_cycle(fw::App app);

// The next cycle is counted from the end of this one.
void schedule_cycle(fw::App app, std::chrono::milliseconds delay) {
  app.runtime().spawn_after(delay, [app] {
    // The cycle waits on the network: it gets a thread of its own, never a shared worker.
    app.runtime().spawn_blocking([app] { run_cycle(app); });
  });
}

void end_cycle(const fw::App& app, const std::string& error) {
  if (!error.empty()) std::fprintf(stderr, "updater: %s\n", error.c_str());
  schedule_cycle(app, kBetweenCycles);
}

void install_and_restart(fw::App app, const fw::AppUpdater& updater,
                         const core::AppRelease& release, const std::string& package) {
  if (auto installed = updater.install(release, package); !installed) {
    end_cycle(app, installed.error().message);
    return;
  }
  end_cycle(app, fw::restart_application(app).message);
}

void ask_person(fw::App app, fw::AppUpdater updater, core::AppRelease release,
                std::string package) {
  auto held = std::make_shared<std::tuple<fw::AppUpdater, core::AppRelease, std::string>>(
      std::move(updater), std::move(release), std::move(package));
  ask_to_restart(std::get<1>(*held).version, [app, held](bool restart_now) {
    if (!restart_now) {
      end_cycle(app, "");
      return;
    }
    app.runtime().spawn_blocking([app, held] {
      install_and_restart(app, std::get<0>(*held), std::get<1>(*held), std::get<2>(*held));
    });
  });
}

void run_cycle(fw::App app) {
  auto updater = fw::AppUpdater::build(app);
  if (!updater) return end_cycle(app, updater.error().message);
  auto release = updater->check();
  if (!release) return end_cycle(app, release.error().message);
  if (!release.value()) return end_cycle(app, "");
  auto package = updater->download(**release);
  if (!package) return end_cycle(app, package.error().message);
  ask_person(app, std::move(updater).value(), std::move(**release), std::move(package).value());
}

}  // namespace

std::string update_dialog_message(const std::string& version) {
  return "Corvella " + version +
         " is ready to install. It takes a few seconds; your apps reopen where you left them.";
}

// The answer arrives through the dialog's callback, so no thread waits for the person.
void ask_to_restart(const std::string& version, std::function<void(bool restart_now)> answered) {
  // The buttons read "Later" and "Restart now"; Alt with the underlined letter picks one.
  fw::show_message_dialog(GTK_MESSAGE_INFO, "Update Corvella", update_dialog_message(version),
                          {{"_Later", GTK_RESPONSE_CANCEL}, {"_Restart now", GTK_RESPONSE_ACCEPT}},
                          [answered = std::move(answered)](int response) {
                            answered(response == GTK_RESPONSE_ACCEPT);
                          });
}

void spawn_app_update_task(fw::App app) {
  // A build that trusts no update key has nothing to update from: no task, and nothing to say.
  if (!fw::AppUpdater::configured(app)) return;
  schedule_cycle(app, kFirstCycle);
}

}  // namespace corvella::app
