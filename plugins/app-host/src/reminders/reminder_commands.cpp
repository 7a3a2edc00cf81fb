/*
 * Handles the launcher's two reminder commands. reminders_status takes the launcher's sign-in and
 * notification report, turns reminders on or off, and clears everything held on sign-out. It
 * answers with the slot count, the next fire time and whether fresh schedules are wanted.
 * reminders_replace validates the schedules, keeps one list per app, expands them into slots,
 * saves the store and wakes the clock, then starts fetching missing icons. Both check all
 * arguments before refusing other callers, and both wake the clock only after releasing the state
 * lock.
 */
#include "reminders/reminder_commands.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reminders/reminder_icons.h"
#include "reminders/reminders_state.h"

namespace corvella::apphost {
namespace {

// After this long the launcher is asked for fresh schedules again.
constexpr std::chrono::seconds kReplaceMaxAge{900};

// Every field is optional; without signedIn the call carries no report at all.
struct StatusArgs {
  std::optional<bool> signed_in;
  std::optional<bool> wanted;
  std::optional<std::string> permission;
  std::optional<bool> answered;
  std::optional<std::string> user;
};

// The first argument that is present but of the wrong type ends the call with its error.
core::Result<StatusArgs, std::string> read_status_args(const CommandArgs& args) {
  CORVELLA_TRY(signed_in, args.optional_boolean("signedIn"));
  CORVELLA_TRY(wanted, args.optional_boolean("wanted"));
  CORVELLA_TRY(permission, args.optional_text("permission"));
  CORVELLA_TRY(answered, args.optional_boolean("answered"));
  CORVELLA_TRY(user, args.optional_text("user"));
  return StatusArgs{signed_in, wanted, std::move(permission), answered, std::move(user)};
}

core::NotificationPermission permission_code(const std::optional<std::string>& word) {
  // No permission word counts as granted; any word other than granted or denied maps to the
  // default state.
  if (!word || *word == "granted") return core::NotificationPermission::kGranted;
  if (*word == "denied") return core::NotificationPermission::kDenied;
  return core::NotificationPermission::kDefault;
}

AnswerValue status_answer(bool supported, std::size_t count, bool wants_refresh,
                          const std::optional<core::UtcInstant>& next) {
  AnswerValue answer = AnswerValue::object();
  answer["supported"] = supported;
  answer["count"] = count;
  answer["wantsRefresh"] = wants_refresh;
  // next is JSON null when no slot has a coming fire time.
  answer["next"] = next ? AnswerValue(core::format_rfc3339_seconds(*next)) : AnswerValue();
  return answer;
}

// A sign-out forgets everything held for the account; the store is written only when there was
// something to forget.
void take_sign_in_report(Reminders& reminders, bool signed_in) {
  bool changed = false;
  {
    auto held = reminders.state.lock();
    if (!held) return;
    ReminderState& state = held.value().get();
    if (signed_in) {
      // Signing in counts as a change, and so wakes the clock, only when reminders were off.
      changed = !state.reminders_active;
      state.reminders_active = true;
    } else if (!state.saved.apps.empty() || state.reminders_active || !state.slots.empty()) {
      state.reminders_active = false;
      state.saved.apps.clear();
      state.slots.clear();
      state.pending_missed.clear();
      state.shown.clear();
      state.shown_ids.clear();
      state.pending_since.reset();
      state.last_shown.reset();
      state.replaced_at.reset();
      save_reminders(reminders.store_file, state);
      changed = true;
    }
  }
  if (changed) wake_reminder_clock(reminders);
}

void keep_report(Reminders& reminders, const StatusArgs& args) {
  auto held = reminders.state.lock();
  if (!held) return;
  ReminderState& state = held.value().get();
  core::LauncherReport report;
  report.user = args.user;
  // Called only when signedIn was given, so this has a value.
  report.signed_in = *args.signed_in;
  // A missing wanted counts as true; false makes the clock discard notices.
  report.wanted = args.wanted.value_or(true);
  report.permission = permission_code(args.permission);
  state.report = std::move(report);
  // An answered ask clears asked_at, so the next ask may reach the launcher without waiting out
  // the quiet time.
  if (args.answered.value_or(false)) state.asked_at.reset();
}

// The items kept by slug, the last item of a slug with schedules winning.
core::ReminderApps apps_of(std::vector<core::AppSchedules> items) {
  core::ReminderApps apps;
  for (auto& item : items) {
    // Skipping empty lists means a later empty item cannot erase an earlier one: [{a,[x]},{a,[]}]
    // keeps a with [x].
    if (item.schedules.empty()) continue;
    apps[item.app] = std::move(item.schedules);
  }
  return apps;
}

}  // namespace

CommandAnswer reminders_status(CommandCall& call) {
  CORVELLA_TRY(args, read_status_args(call.args));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto reminders = call.app.state<Reminders>();
  if (!reminders) return status_answer(false, 0, false, std::nullopt);

  // The sign-in is applied before the report is stored, each under its own lock.
  if (args.signed_in) {
    take_sign_in_report(*reminders, *args.signed_in);
    keep_report(*reminders, args);
  }

  auto held = reminders->state.lock();
  if (!held) return status_answer(true, 0, false, std::nullopt);
  ReminderState& state = held.value().get();
  bool wants_refresh = false;
  // A pending refresh is answered once and then cleared; it is only consumed while reminders are
  // active.
  if (state.reminders_active && state.refresh_pending) {
    state.refresh_pending = false;
    wants_refresh = true;
  } else {
    // Otherwise fresh schedules are wanted when none were handed over in this run or the last
    // handover is older than 900 seconds.
    wants_refresh = !state.replaced_at ||
                    std::chrono::steady_clock::now() - *state.replaced_at > kReplaceMaxAge;
  }
  return status_answer(true, state.slots.size(), wants_refresh,
                       core::earliest_next_fire(state.slots, state.last_poll));
}

CommandAnswer reminders_replace(CommandCall& call) {
  // The whole array is read before anything changes; one bad element fails the call.
  CORVELLA_TRY(value, call.args.value("apps"));
  if (!value.is_array())
    return core::err(call.args.error(
        "apps", std::string("invalid type: ") + value.type_name() + ", expected a sequence"));
  std::vector<core::AppSchedules> items;
  for (const auto& element : value) {
    auto item = core::read_app_schedules(element);
    if (!item) return core::err(call.args.error("apps", item.error()));
    items.push_back(std::move(item).value());
  }
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);

  // Items whose app is not a valid slug are dropped silently.
  std::erase_if(items, [](const core::AppSchedules& item) {
    return !core::parse_app_slug(item.app).has_value();
  });
  // The item's late flag is stored in each object schedule, so it is part of what is saved and
  // expanded into slots.
  for (auto& item : items)
    for (auto& schedule : item.schedules)
      if (schedule.is_object()) schedule["late"] = item.late;

  auto reminders = call.app.state<Reminders>();
  // Without reminder state the answer is 0.
  if (!reminders) return AnswerValue(0);

  std::size_t count = 0;
  bool kept = false;
  std::set<std::string> zones_without_rules;
  {
    auto held = reminders->state.lock();
    // When reminders are inactive or the lock is poisoned, the schedules are dropped and the
    // answer is 0, yet icons are still refreshed from what the store holds.
    if (held && held.value()->reminders_active) {
      ReminderState& state = held.value().get();
      state.saved.apps = apps_of(std::move(items));
      zones_without_rules = core::zones_without_rules(state.saved.apps);
      auto slots = core::slots_from_apps(state.saved.apps);
      count = slots.size();
      state.slots = core::slot_table(std::move(slots));
      // Ends any hold on missed notices that began earlier and restarts the 900-second refresh
      // age.
      state.replaced_at = std::chrono::steady_clock::now();
      save_reminders(reminders->store_file, state);
      kept = true;
    }
  }
  if (kept) wake_reminder_clock(*reminders);
  report_zones_without_rules(zones_without_rules);
  refresh_reminder_icons(call.app);
  return AnswerValue(count);
}

}  // namespace corvella::apphost
