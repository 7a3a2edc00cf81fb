/*
 * Routes each named app-host call through one fixed table to its body and sends exactly one answer
 * back to the caller. dispatch_command looks up the name and runs synchronous bodies on the
 * calling thread. It hands every other body to the async run time, as either an ordinary or a
 * blocking task. run_and_answer builds the CommandCall that a body sees and lets the body defer
 * its answer through answer_later. answer_call turns the result into the responder's text or a
 * rejection.
 */
#include "dispatcher.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "apps/catalog_commands.h"
#include "apps/grant_commands.h"
#include "apps/user_app_commands.h"
#include "bridge/ads_push_commands.h"
#include "desktop/shortcut_commands.h"
#include "host/command_call.h"
#include "launcher/app_sign_in_commands.h"
#include "launcher/inert_commands.h"
#include "launcher/launcher_commands.h"
#include "launcher/shell_info.h"
#include "launcher/sign_in_commands.h"
#include "links/open_external.h"
#include "network/icon_commands.h"
#include "network/network_commands.h"
#include "network/tool_session_commands.h"
#include "records/crash_commands.h"
#include "records/usage_commands.h"
#include "reminders/autostart_commands.h"
#include "reminders/reminder_commands.h"
#include "updates/launcher_bundle.h"
#include "windows/app_account.h"
#include "windows/clear_device.h"
#include "windows/window_commands.h"

namespace corvella::apphost {
namespace {

// kBlocking: the body waits on the network or the web engine, so it gets a thread of its own
// rather than holding a worker that other commands need.
enum class Run { kSync, kAsync, kBlocking };

// One table row: the name the launcher calls, where its body runs, and the plain function that
// computes its answer.
struct CommandEntry {
  std::string_view name;
  Run run;
  CommandBody body;
};

// Lookup is a linear scan that stops at the first equal name, so a repeated name would leave its
// later row unreachable; adding a row also means raising the array's declared size.
constexpr std::array<CommandEntry, 54> kCommands = {{
    {"set_ads", Run::kAsync, set_ads},
    {"open_app", Run::kAsync, open_app},
    {"show_app", Run::kAsync, show_app},
    {"hide_app", Run::kAsync, hide_app},
    {"app_icon", Run::kBlocking, app_icon},
    {"open_tool", Run::kAsync, open_tool},
    {"close_app", Run::kAsync, close_app},
    {"list_apps", Run::kSync, list_apps},
    {"keep_icon", Run::kAsync, keep_icon},
    {"set_grant", Run::kAsync, set_grant},
    {"push_token", Run::kAsync, push_token},
    {"ad_privacy", Run::kAsync, ad_privacy},
    {"shell_info", Run::kAsync, shell_info},
    {"crash_done", Run::kAsync, crash_done},
    {"usage_done", Run::kAsync, usage_done},
    {"shell_fetch", Run::kAsync, shell_fetch_command},
    {"list_grants", Run::kAsync, list_grants},
    {"crash_clear", Run::kAsync, crash_clear},
    {"usage_clear", Run::kAsync, usage_clear},
    {"set_handoff", Run::kSync, set_handoff},
    {"app_account", Run::kAsync, app_account},
    {"catalog_keep", Run::kSync, catalog_keep},
    {"open_sign_in", Run::kAsync, open_sign_in},
    {"open_dev_app", Run::kAsync, open_dev_app},
    {"pin_shortcut", Run::kBlocking, pin_shortcut},
    {"clear_device", Run::kBlocking, clear_device},
    {"tool_sign_in", Run::kBlocking, tool_sign_in},
    {"set_app_title", Run::kSync, set_app_title},
    {"open_external", Run::kAsync, open_external},
    {"system_access", Run::kAsync, system_access},
    {"set_user_apps", Run::kAsync, set_user_apps},
    {"set_autostart", Run::kAsync, set_autostart},
    {"crash_records", Run::kAsync, crash_records},
    {"usage_records", Run::kAsync, usage_records},
    {"tool_sign_out", Run::kBlocking, tool_sign_out},
    {"set_appearance", Run::kSync, set_appearance},
    {"catalog_cached", Run::kSync, catalog_cached},
    {"push_signed_in", Run::kAsync, push_signed_in},
    {"system_account", Run::kAsync, system_account},
    {"request_access", Run::kAsync, request_access},
    {"launcher_ready", Run::kSync, launcher_ready},
    {"push_registered", Run::kAsync, push_registered},
    {"autostart_state", Run::kAsync, autostart_state},
    {"set_theme_colors", Run::kSync, set_theme_colors},
    {"take_missed_link", Run::kSync, take_missed_link},
    {"take_app_sign_in", Run::kAsync, take_app_sign_in},
    {"show_rewarded_ad", Run::kAsync, show_rewarded_ad},
    {"reminders_status", Run::kAsync, reminders_status},
    {"notify_permission", Run::kAsync, notify_permission},
    {"reminders_replace", Run::kAsync, reminders_replace},
    {"take_auth_callback", Run::kSync, take_auth_callback},
    {"finish_app_sign_in", Run::kAsync, finish_app_sign_in},
    {"tool_session_state", Run::kBlocking, tool_session_state},
    {"open_permission_settings", Run::kAsync, open_permission_settings},
}};

// Compares byte for byte, case included. It returns a pointer into the static table, which stays
// valid for the program's life, so tasks may keep it.
const CommandEntry* find_command(std::string_view name) {
  auto found = std::find_if(kCommands.begin(), kCommands.end(),
                            [name](const CommandEntry& entry) { return entry.name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

// Success is sent as compact JSON: no indentation, non-ASCII left unescaped, and invalid UTF-8
// replaced with U+FFFD instead of throwing. An error answer's text goes to reject unchanged.
void answer_call(const std::shared_ptr<fw::Responder>& responder, const CommandAnswer& answer) {
  if (answer) {
    responder->resolve_text(
        answer.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } else {
    responder->reject(answer.error());
  }
}

void run_and_answer(const CommandEntry& entry, fw::App app, const fw::Invocation& invocation) {
  CommandCall call{std::move(app), entry.name, CommandArgs(entry.name, invocation.args),
                   invocation.window_label};
  // The callback holds its own share of the responder, so a deferred answer can still be sent
  // after this function and the invocation are gone.
  call.answer_later = [responder = invocation.responder](CommandAnswer answer) {
    answer_call(responder, answer);
  };
  auto answer = entry.body(call);
  // When the body called defer(), its returned value is dropped and the answer comes only through
  // answer_later, which keeps it to one answer per call.
  if (!call.deferred) answer_call(invocation.responder, answer);
}

}  // namespace

// Names come out in table order, and the views point into the static table.
std::vector<std::string_view> app_host_command_names() {
  std::vector<std::string_view> names;
  for (const auto& entry : kCommands) names.push_back(entry.name);
  return names;
}

bool is_app_host_command(std::string_view name) { return find_command(name) != nullptr; }

bool dispatch_command(fw::App& app, fw::Invocation call) {
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  if (entry->run == Run::kSync) {
    // A synchronous body runs on the caller's thread and has answered before this returns.
    run_and_answer(*entry, app, call);
    return true;
  }
  // The task owns a copy of the app handle and the moved invocation, because it runs after this
  // call has returned.
  auto task = [entry, app, call = std::move(call)]() mutable { run_and_answer(*entry, app, call); };
  if (entry->run == Run::kBlocking) {
    app.runtime().spawn_blocking(std::move(task));
  } else {
    app.runtime().spawn(std::move(task));
  }
  return true;
}

}  // namespace corvella::apphost
