/*
 * Reads the arguments of a notify.ask call, works out the state word a page is told from the
 * launcher's last report and the time of the last ask, decides whether an ask reaches the
 * launcher, and writes the success answer. notify_ask_step calls notify_state_of twice: first with
 * the real recent-ask flag to decide whether to prompt, then as if an ask had just been made, so a
 * prompting ask answers what the page would see right after it. Every function works only on the
 * copies of reminder state passed in and keeps none of its own.
 */
#include "bridge/notify_ask.h"

#include <array>
#include <utility>

#include "bridge/bridge_answers.h"
#include "bridge/bridge_request.h"
#include "bridge/device_arguments.h"

namespace corvella::core {

// The method word is checked before the arguments, so an unknown method reports "unknown method"
// even when its args are also malformed.
Result<NotifyAskCall, std::string> read_notify_ask_call(std::string_view method,
                                                        const std::optional<nlohmann::json>& args) {
  NotifyAskCall call;
  if (method == "state") {
    call.method = NotifyAskMethod::kState;
  } else if (method == "ask") {
    call.method = NotifyAskMethod::kAsk;
  } else if (method == "changed") {
    call.method = NotifyAskMethod::kChanged;
  } else {
    return err(std::string("unknown method"));
  }

  CORVELLA_TRY(object, device_args_object(args));
  // Only state and ask list "user" as an allowed key; changed is checked against an empty list.
  const bool takes_user = call.method != NotifyAskMethod::kChanged;
  CORVELLA_TRY_STATUS(takes_user ? check_device_arg_keys(object, {"user"})
                                 : check_device_arg_keys(object, {}));

  if (const auto user = object.find("user"); user != object.end()) {
    // Same rule as request ids: an account id as the page knows it.
    if (!user->is_string() || !is_bridge_request_id(user->get_ref<const std::string&>())) {
      return err(std::string("user must be an account id"));
    }
    call.user = user->get<std::string>();
  }
  return call;
}

std::string_view notify_state_word(NotifyState state) {
  constexpr std::array<std::string_view, 9> kWords = {"unavailable", "pending",       "asking",
                                                      "signed_out",  "other_account", "denied",
                                                      "granted",     "default",       "off"};
  // The enumeration's declaration order must match kWords; a value cast from outside 0 to 8 gives
  // the empty text instead of reading past the array.
  const auto index = static_cast<std::size_t>(state);
  return index < kWords.size() ? kWords[index] : std::string_view{};
}

bool asked_recently(std::optional<std::chrono::steady_clock::time_point> asked_at,
                    std::chrono::steady_clock::time_point now) {
  if (!asked_at) return false;
  // A steady clock reading at or before the ask counts as still inside the quiet time.
  if (now <= *asked_at) return true;
  // duration_cast truncates to whole seconds: 179.9 s elapsed reads as 179 and is still recent,
  // 180.0 s is not.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *asked_at) < kNotifyAskQuietTime;
}

NotifyState notify_state_of(const LauncherReport* report, bool recently_asked,
                            std::optional<std::string_view> user) {
  // Before any report the state depends only on whether an ask is in flight.
  if (report == nullptr) return recently_asked ? NotifyState::kAsking : NotifyState::kPending;
  if (!report->signed_in) return NotifyState::kSignedOut;
  // The account comparison needs both sides to name a user; when either is absent the page is
  // treated as the reported account.
  if (user && report->user) {
    // Another account's answer says nothing about this one, even right after an ask.
    if (*user != *report->user) return NotifyState::kOtherAccount;
  }
  // A recent ask outranks every permission state but not signed_out or other_account, which are
  // checked first.
  if (recently_asked) return NotifyState::kAsking;
  // Denied is checked before wanted, so a denied permission reads denied whether or not
  // notifications are wanted.
  if (report->permission == NotificationPermission::kDenied) return NotifyState::kDenied;
  if (report->wanted) {
    return report->permission == NotificationPermission::kDefault ? NotifyState::kDefault
                                                                  : NotifyState::kGranted;
  }
  return NotifyState::kOff;
}

bool notify_ask_prompts_launcher(NotifyState state) {
  // These are the states reached only with a report, a signed-in matching account and no recent
  // ask; granted is among those too but needs no prompt.
  return state == NotifyState::kOff || state == NotifyState::kDenied ||
         state == NotifyState::kDefault;
}

NotifyAskStep notify_ask_step(const LauncherReport* report,
                              std::optional<std::chrono::steady_clock::time_point> asked_at,
                              std::chrono::steady_clock::time_point now,
                              std::optional<std::string_view> user) {
  // Example: signed in, wanted, permission default, no earlier ask: before is default, which
  // prompts, so the step asks and answers asking. A second ask 60 s later finds the ask recent, so
  // before is asking and the launcher is not asked again.
  const NotifyState before = notify_state_of(report, asked_recently(asked_at, now), user);
  if (!notify_ask_prompts_launcher(before)) return {false, before};
  return {true, notify_state_of(report, true, user)};
}

std::string notify_ask_answer(std::uint32_t v, std::string_view id, NotifyState state) {
  // The state words are plain lower-case ASCII: nothing in them needs escaping.
  std::string result = R"({"state":")";
  result += notify_state_word(state);
  result += R"("})";
  return bridge_success_answer_text(v, id, result);
}

}  // namespace corvella::core
