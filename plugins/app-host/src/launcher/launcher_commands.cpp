/*
 * Bodies of the small launcher commands. Each reads its arguments, refuses other callers and
 * answers at once: the recent app list, the hand-off value, an app window's title, the appearance,
 * checked theme colours, and the one-shot missed-link and auth-callback inboxes. Shared state
 * lives in AppHostState or app state, each under its own lock.
 */
#include "launcher/launcher_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "apps/app_record.h"
#include "base/state_files.h"
#include "base/unix_time.h"
#include "host/app_host_state.h"
#include "links/link_inboxes.h"
#include "shell/window_text.h"

namespace corvella::apphost {
namespace {

// The hand-off file is written before memory changes, so a failed write changes nothing.
std::optional<HostError> store_handoff_file(const AppHostState& state,
                                            const std::optional<core::HandoffValue>& value) {
  // Without a hand-off path the value is kept in memory only.
  if (!state.handoff_path) return std::nullopt;
  if (!value) {
    std::error_code ignored;
    // Clearing deletes the file, and a failed delete is ignored.
    std::filesystem::remove(*state.handoff_path, ignored);
    return std::nullopt;
  }
  // The file holds the token and its receive time in milliseconds, separated by one space, as in
  // "abc 1234".
  auto text = value->token + " " + std::to_string(value->received_ms);
  auto written = core::write_state_file(*state.handoff_path, text);
  if (!written) return HostError::io(written.error());
  return std::nullopt;
}

// A poisoned inbox answers the given error, or null when none is given.
template <class T>
CommandAnswer take_inbox_text(core::PoisonMutex<std::optional<T>>& inbox,
                              std::optional<HostError> on_poisoned) {
  auto held = inbox.lock();
  if (!held) return on_poisoned ? refuse(*on_poisoned) : CommandAnswer(AnswerValue());
  // exchange empties the inbox, so each value is answered at most once.
  auto taken = std::exchange(held.value().get(), std::nullopt);
  return taken ? AnswerValue(*taken) : AnswerValue();
}

}  // namespace

CommandAnswer list_apps(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // An empty list would tell the launcher that no app window is open.
  CORVELLA_TRY_OR(recent, lock_or_error(app_host_state(call.app).recent_apps), refuse);
  AnswerValue slugs = AnswerValue::array();
  for (const auto& slug : recent->slugs) slugs.push_back(slug);
  return slugs;
}

CommandAnswer set_handoff(CommandCall& call) {
  CORVELLA_TRY(value, call.args.optional_text("value"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto& state = app_host_state(call.app);
  std::optional<core::HandoffValue> handoff;
  // The receive time is the current Unix time in milliseconds at the moment of the call.
  if (value) handoff = core::parse_handoff_value(*value, core::unix_time_ms());
  if (auto failure = store_handoff_file(state, handoff)) return refuse(*failure);
  CORVELLA_TRY_OR(held, lock_or_error(state.handoff), refuse);
  // Memory changes only after the file write succeeded.
  held.get() = std::move(handoff);
  return AnswerValue();
}

CommandAnswer set_app_title(CommandCall& call) {
  CORVELLA_TRY(slug_text, call.args.text("slug"));
  CORVELLA_TRY(title, call.args.text("title"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  CORVELLA_TRY_OR(slug, parse_slug_arg(slug_text), refuse);
  auto window = call.app.window(slug.text());
  if (!window) return refuse(HostError{HostError::Kind::UnknownApp, {}});
  CORVELLA_TRY_STATUS_OR(window->set_title(core::clean_title_text(title)), refuse);
  return AnswerValue();
}

CommandAnswer set_appearance(CommandCall& call) {
  CORVELLA_TRY(mode, call.args.text("mode"));
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  std::optional<fw::App::Theme> theme;
  // "system" leaves the theme empty, which hands the choice back to the platform. Any other word
  // is refused, and the theme stays as it was.
  if (mode == "light") {
    theme = fw::App::Theme::Light;
  } else if (mode == "dark") {
    theme = fw::App::Theme::Dark;
  } else if (mode != "system") {
    return refuse(HostError::framework("unknown appearance: " + mode));
  }
  call.app.set_theme(theme);
  return AnswerValue();
}

CommandAnswer set_theme_colors(CommandCall& call) {
  std::array<std::string, 4> colours;
  constexpr std::array<std::string_view, 4> kKeys = {"accentLight", "accentDark", "barLight",
                                                     "barDark"};
  // All four keys are read before the caller check, so a missing key fails first.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    CORVELLA_TRY(colour, call.args.text(kKeys[i]));
    colours[i] = std::move(colour);
  }
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  // The colours are checked so the launcher learns of a bad one; nothing here draws with them.
  if (!std::all_of(colours.begin(), colours.end(),
                   [](const std::string& colour) { return core::is_hex_colour(colour); }))
    return refuse(HostError::framework("theme colours must be #rrggbb"));
  return AnswerValue();
}

CommandAnswer take_missed_link(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto inbox = call.app.state<MissedLinkInbox>();
  // A poisoned missed-link inbox answers null; the auth inbox below answers an error instead.
  return take_inbox_text(inbox->slug, std::nullopt);
}

CommandAnswer take_auth_callback(CommandCall& call) {
  if (auto refusal = refuse_other_callers(call)) return core::err(*refusal);
  auto inbox = call.app.state<AuthInbox>();
  return take_inbox_text(inbox->link, HostError::io("lock"));
}

}  // namespace corvella::apphost
